// KeyboardBios: the BIOS keyboard handler on vector 9 and the keyboard services of int 16h.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;

class KeyboardBios {
 public:
  explicit KeyboardBios(Machine& machine);

  void Int16(Registers& regs);
  void Int9(Registers& regs);

 private:
  Machine& machine_;
  HandlerRegistration int16_, int9_;
};

}  // namespace platform
