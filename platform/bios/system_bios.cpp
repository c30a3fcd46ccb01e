// SystemBios: the BIOS data area and the 18.2 Hz timer tick.
#include "platform/bios/system_bios.h"

#include "platform/machine.h"

namespace platform {

SystemBios::SystemBios(Machine& machine) : machine_(machine) {
  Memory& m = machine.memory();
  m.Write16(0x410, machine.profile().video == VideoCard::Mda ? 0x0031 : 0x0021);  // equipment
  m.Write16(0x413, 640);                                                          // KB of RAM
  m.Write8(0x449, machine.profile().video == VideoCard::Mda ? 7 : 3);            // video mode
  m.Write16(0x44A, 80);                                                           // columns
  m.Write8(0x484, 24);                                                            // rows - 1
  int8_ = machine.vectors().Install([this](Registers& r) { Int8(r); });
  machine.vectors().Set(0x08, int8_.address());
}

uint32_t SystemBios::ticks() const { return machine_.memory().Read32(kTickCount); }

void SystemBios::Int8(Registers&) {
  Memory& m = machine_.memory();
  m.Write32(kTickCount, m.Read32(kTickCount) + 1);
  machine_.ports().Out(0x20, 0x20);  // end of interrupt
}

}  // namespace platform
