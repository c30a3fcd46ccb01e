// SystemBios: the BIOS data area and the timer tick handler on vector 8 (18.2 Hz).
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;

class SystemBios {
 public:
  static constexpr uint32_t kTickCount = 0x46C;  // dword at 0040:006C

  explicit SystemBios(Machine& machine);
  uint32_t ticks() const;

 private:
  void Int8(Registers& regs);
  Machine& machine_;
  HandlerRegistration int8_;
};

}  // namespace platform
