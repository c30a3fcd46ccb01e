// VideoBios: interrupt 10h (placeholder until the video BIOS lands).
#include "platform/bios/video_bios.h"

#include "platform/machine.h"

namespace platform {

VideoBios::VideoBios(Machine& machine) : machine_(machine) {
  handler_ = machine.vectors().Install([this](Registers& r) { Int10(r); });
  machine.vectors().Set(0x10, handler_.address());
}

void VideoBios::Int10(Registers&) {}

}  // namespace platform
