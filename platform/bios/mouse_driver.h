// MouseDriver: interrupt 33h, fed by the host with absolute positions or relative mickeys.
#pragma once

#include <cstdint>

#include "platform/pc/memory.h"
#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;

enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };

class MouseDriver {
 public:
  // Takes vector 33h unless the profile has no mouse (the vector then stays 0000:0000).
  explicit MouseDriver(Machine& machine);

  void Int33(Registers& regs);

  // Host input. Positions are driver coordinates (pixels; text mode: cell x 8) and are
  // clamped to the ranges the program set. Events reach the program's event routine at
  // its next wait point.
  void HostMoveTo(int x, int y);
  void HostMickeys(int dx, int dy);
  void HostButton(MouseButton button, bool down);

  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t buttons() const { return buttons_; }
  bool installed() const { return bool(handler_); }

 private:
  Machine& machine_;
  HandlerRegistration handler_;
  int x_ = 0, y_ = 0;
  uint16_t buttons_ = 0;
};

}  // namespace platform
