// DetectVesa: the VGA and VESA BIOS checks shared by the reader and the probe.
#include "reader/shell/vesa_detection.h"

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace reader {

namespace {

constexpr uint16_t kInfoBufferBytes = 256;
constexpr uint8_t kMode13Supported = 0x08;  // static functionality table, byte 2, bit 3

}  // namespace

VesaState::VesaState(platform::Machine& machine)
    : VesaInfoBuffer(machine.dos().TakeData(kInfoBufferBytes)) {}

void DetectVesa(platform::Machine& machine, VesaState& vesa) {
  platform::Memory& memory = machine.memory();
  const platform::FarPtr buffer = vesa.VesaInfoBuffer;
  const uint32_t at = buffer.Linear();

  // 1. Functionality and state information: supported when AL comes back as 1Bh.
  platform::Registers r;
  r.ax = 0x1B0D;
  r.bx = 0;
  r.es = buffer.segment;
  r.di = buffer.offset;
  machine.Int(0x10, r);
  if (r.al() != 0x1B) return;

  // 2. The block starts with a far pointer to the static functionality table.
  platform::FarPtr table = memory.ReadFarPtr(at);
  if ((memory.Read8(table.Linear() + 2) & kMode13Supported) == 0) return;

  // 3. Controller information: AL = 4Fh (AH is not examined) and the "VESA" signature.
  r = {};
  r.ax = 0x4F00;
  r.es = buffer.segment;
  r.di = buffer.offset;
  machine.Int(0x10, r);
  if (r.al() != 0x4F) return;
  if (memory.Read8(at) != 'V' || memory.Read8(at + 1) != 'E' || memory.Read8(at + 2) != 'S' ||
      memory.Read8(at + 3) != 'A')
    return;

  // 4. The first mode of the list at offset 0Eh, whatever mode it is.
  platform::FarPtr modes = memory.ReadFarPtr(at + 0x0E);
  uint16_t mode = memory.Read16(modes.Linear());

  // 5. Mode information of that mode.
  r = {};
  r.ax = 0x4F01;
  r.cx = mode;
  r.es = buffer.segment;
  r.di = buffer.offset;
  machine.Int(0x10, r);
  if (r.al() != 0x4F) return;

  // 6. Window granularity in KB, low byte at offset 04h.
  uint8_t granularity = memory.Read8(at + 4);
  if (granularity == 0) return;
  vesa.BankFactor = uint8_t(64 / granularity);
  vesa.VesaPresent = 1;
}

}  // namespace reader
