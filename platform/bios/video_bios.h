// VideoBios: interrupt 10h, with the VESA BIOS extension as the machine's profile has it.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;

class VideoBios {
 public:
  // Lays out the video BIOS ROM at C000h (its tables, the VESA mode list, the profile's
  // identification text or ROM file) and takes vector 10h.
  explicit VideoBios(Machine& machine);

  void Int10(Registers& regs);

 private:
  Machine& machine_;
  HandlerRegistration handler_;
};

}  // namespace platform
