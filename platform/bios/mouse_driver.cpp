// MouseDriver: interrupt 33h (placeholder: reset only, until the driver lands).
#include "platform/bios/mouse_driver.h"

#include "platform/machine.h"

namespace platform {

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {
  if (!machine.profile().mouse) return;
  handler_ = machine.vectors().Install([this](Registers& r) { Int33(r); });
  machine.vectors().Set(0x33, handler_.address());
}

void MouseDriver::Int33(Registers& regs) {
  if (regs.ax == 0) {
    regs.ax = 0xFFFF;
    regs.bx = 3;
  }
}

void MouseDriver::HostMoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}
void MouseDriver::HostMickeys(int, int) {}
void MouseDriver::HostButton(MouseButton button, bool down) {
  uint16_t bit = uint16_t(1u << uint8_t(button));
  buttons_ = down ? uint16_t(buttons_ | bit) : uint16_t(buttons_ & ~bit);
}

}  // namespace platform
