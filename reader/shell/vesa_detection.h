// DetectVesa: the VGA and VESA BIOS checks shared by the reader and the probe.
#pragma once

#include <cstdint>

#include "platform/pc/memory.h"

namespace platform {
class Machine;
}

namespace reader {

// The presence checks' program-wide variables.
struct VesaState {
  // Takes the 256-byte buffer from the program's data segment.
  explicit VesaState(platform::Machine& machine);

  uint8_t VesaPresent = 0;  // 1 once DetectVesa succeeded
  uint8_t BankFactor = 0;   // window-position units per 64 KB bank: 64 div granularity (KB)
  // Receives in turn the BIOS state block, the controller information and the mode
  // information (256 bytes in the emulated memory, handed to the BIOS in ES:DI).
  platform::FarPtr VesaInfoBuffer;
};

// VGA-class adapter (function 1Bh, mode 13h supported), then VESA controller information
// with its "VESA" signature, then the mode information of the first listed mode. Each step
// must succeed; VesaPresent then becomes 1 and BankFactor 64 div the window granularity.
// A granularity of 0 KB gives no factor: detection fails.
void DetectVesa(platform::Machine& machine, VesaState& vesa);

}  // namespace reader
