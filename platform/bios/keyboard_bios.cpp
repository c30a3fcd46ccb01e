// KeyboardBios: vector 9 and int 16h (placeholder until the keyboard BIOS lands).
#include "platform/bios/keyboard_bios.h"

#include "platform/machine.h"

namespace platform {

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {
  int9_ = machine.vectors().Install([this](Registers& r) { Int9(r); });
  machine.vectors().Set(0x09, int9_.address());
  int16_ = machine.vectors().Install([this](Registers& r) { Int16(r); });
  machine.vectors().Set(0x16, int16_.address());
}

void KeyboardBios::Int9(Registers&) {
  machine_.ports().In(0x60);
  machine_.ports().Out(0x20, 0x20);
}

void KeyboardBios::Int16(Registers&) {}

}  // namespace platform
