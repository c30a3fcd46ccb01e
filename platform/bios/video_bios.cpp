// VideoBios: interrupt 10h: mode set, mode query, the adapter class tests, the state block.
#include "platform/bios/video_bios.h"

#include <array>

#include "platform/bios/video_bios_rom.h"
#include "platform/bios/video_bios_vesa.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace platform {

using namespace video_bda;

VideoBios::VideoBios(Machine& machine) : machine_(machine) {
  const MachineProfile& profile = machine.profile();
  std::span<uint8_t> rom = machine.memory().Ram(video_rom::kLinear, video_rom::kSize);
  bool generated = video_rom::LayOut(rom, profile);
  if (profile.video == VideoCard::Vga)
    video_rom::WriteStaticFunctionalityTable(rom.subspan(video_rom::kStaticTable, 16));
  if (profile.vesa_in_rom)
    vesa_ = std::make_unique<VesaBios>(machine,
                                       FarPtr{video_rom::kVesaTables, video_rom::kSegment});
  if (generated) video_rom::Seal(rom);

  handler_ = machine.vectors().Install([this](Registers& r) { Int10(r); });
  machine.vectors().Set(0x10, handler_.address());
  if (profile.resident_vesa) resident_ = std::make_unique<ResidentVesaDriver>(machine);

  Registers post;
  post.ax = profile.video == VideoCard::Mda ? 0x0007 : 0x0003;
  SetMode(post);
}

VideoBios::~VideoBios() = default;

void VideoBios::LoadResidentVesa() {
  if (!resident_) resident_ = std::make_unique<ResidentVesaDriver>(machine_);
}

bool VideoBios::IsVga() const { return machine_.profile().video == VideoCard::Vga; }

bool VideoBios::IsEgaOrVga() const {
  return IsVga() || machine_.profile().video == VideoCard::Ega;
}

void VideoBios::Int10(Registers& regs) {
  switch (regs.ah()) {
    case 0x00: SetMode(regs); break;
    case 0x01: SetCursorShape(regs); break;
    case 0x02: SetCursorPosition(regs); break;
    case 0x03: ReadCursor(regs); break;
    case 0x06: Scroll(regs, true); break;
    case 0x07: Scroll(regs, false); break;
    case 0x08: ReadCell(regs); break;
    case 0x09: WriteCells(regs, true); break;
    case 0x0A: WriteCells(regs, false); break;
    case 0x0E: Teletype(regs); break;
    case 0x0F: GetMode(regs); break;
    case 0x12: EgaInformation(regs); break;
    case 0x1A: DisplayCombination(regs); break;
    case 0x1B: FunctionalityState(regs); break;
    case 0x1C: StateBufferSize(regs); break;
    case 0x4F:
      if (vesa_) vesa_->Int10(regs);
      break;
    default: break;
  }
}

void VideoBios::RecordMode(Memory& m, const ModeRecord& r) {
  m.Write8(kMode, r.mode);
  m.Write16(kColumns, r.columns);
  m.Write16(kPageBytes, r.page_bytes);
  m.Write16(kPageStart, 0);
  for (uint32_t i = 0; i < 16; ++i) m.Write8(kCursors + i, 0);
  m.Write8(kCursorEnd, uint8_t(r.cursor_shape));
  m.Write8(kCursorStart, uint8_t(r.cursor_shape >> 8));
  m.Write8(kActivePage, 0);
  m.Write16(kCrtcPort, r.crtc_port);
  m.Write8(kRowsMinus1, uint8_t(r.rows - 1));
  m.Write16(kCharHeight, r.char_height);
  uint8_t info = m.Read8(kInfo);
  m.Write8(kInfo, r.kept_memory ? uint8_t(info | 0x80) : uint8_t(info & 0x7F));
}

// Function 00h. The modes each card class sets: CGA and EGA 02h/03h (80x25 colour text),
// MDA 07h whatever is asked (its BIOS knows no other), VGA 02h/03h, 07h and 13h. Other modes
// (40-column text, the CGA/EGA graphics modes) are left alone: nothing here shows them.
void VideoBios::SetMode(Registers& regs) {
  VideoCard card = machine_.profile().video;
  uint8_t requested = regs.al() & 0x7F;
  bool keep = (regs.al() & 0x80) && IsEgaOrVga();
  if (card == VideoCard::Mda) requested = 0x07;

  ModeRecord record;
  record.mode = requested;
  record.kept_memory = keep;
  record.char_height = card == VideoCard::Vga ? 16 : card == VideoCard::Cga ? 8 : 14;
  DisplayMode display;
  if (requested == 0x02 || requested == 0x03) {
    display = DisplayMode::Text80x25Colour;
  } else if (requested == 0x07 && (card == VideoCard::Mda || card == VideoCard::Vga)) {
    display = DisplayMode::Text80x25Mono;
    record.cursor_shape = 0x0B0C;
    record.crtc_port = 0x3B4;
  } else if (requested == 0x13 && card == VideoCard::Vga) {
    display = DisplayMode::Vga320x200x256;
    record.columns = 40;
    record.char_height = 8;
    record.page_bytes = 0xFA00;
  } else {
    return;
  }
  machine_.vga().SetMode(display, !keep);
  RecordMode(machine_.memory(), record);
}

uint8_t VideoBios::mode() const { return machine_.memory().Read8(kMode); }

// Function 0Fh.
void VideoBios::GetMode(Registers& regs) {
  const Memory& m = machine_.memory();
  uint8_t mode = m.Read8(kMode);
  if (IsEgaOrVga()) mode = uint8_t(mode | (m.Read8(kInfo) & 0x80));
  regs.set_al(mode);
  regs.set_ah(uint8_t(m.Read16(kColumns)));
  regs.set_bh(m.Read8(kActivePage));
}

// Function 12h: BL = 10h (EGA and VGA) answers BH colour/mono, BL memory (3: 256 KB), CH
// feature bits, CL switch settings (9: enhanced colour display); BL = 32h (VGA) AL = 12h.
void VideoBios::EgaInformation(Registers& regs) {
  if (regs.bl() == 0x10 && IsEgaOrVga()) {
    regs.set_bh(machine_.vga().mode() == DisplayMode::Text80x25Mono ? 1 : 0);
    regs.set_bl(3);
    regs.set_ch(0);
    regs.set_cl(0x09);
  } else if (regs.bl() == 0x32 && IsVga()) {
    regs.set_al(0x12);
  }
}

// Function 1Ah (VGA): AL = 00h read, 01h write the display combination; AL = 1Ah answers.
void VideoBios::DisplayCombination(Registers& regs) {
  if (!IsVga() || regs.al() > 1) return;
  if (regs.al() == 0) {
    regs.set_bl(machine_.vga().mode() == DisplayMode::Text80x25Mono ? 0x07 : 0x08);
    regs.set_bh(0);
  }
  regs.set_al(0x1A);
}

// Function 1Bh: the 64-byte state block at ES:DI.
//   00h far static functionality table   04h mode   05h columns   07h page size
//   09h page start   0Bh cursors of pages 0-7   1Bh/1Ch cursor end/start   1Dh page
//   1Eh CRTC port   22h rows   23h character height   25h/26h display combination
//   27h colours   29h pages   2Ah scan lines (2: 400)   2Dh flags   31h memory (3: 256 KB+)
void VideoBios::FunctionalityState(Registers& regs) {
  if (!IsVga() || !machine_.profile().vga_bios_1b) return;
  Memory& m = machine_.memory();
  DisplayMode display = machine_.vga().mode();
  std::array<uint8_t, 64> block{};
  auto put16 = [&](size_t at, uint16_t v) {
    block[at] = uint8_t(v);
    block[at + 1] = uint8_t(v >> 8);
  };
  put16(0x00, video_rom::kStaticTable);
  put16(0x02, video_rom::kSegment);
  block[0x04] = m.Read8(kMode);
  put16(0x05, m.Read16(kColumns));
  put16(0x07, m.Read16(kPageBytes));
  put16(0x09, m.Read16(kPageStart));
  for (uint32_t i = 0; i < 16; ++i) block[0x0B + i] = m.Read8(kCursors + i);
  block[0x1B] = m.Read8(kCursorEnd);
  block[0x1C] = m.Read8(kCursorStart);
  block[0x1D] = m.Read8(kActivePage);
  put16(0x1E, m.Read16(kCrtcPort));
  block[0x22] = uint8_t(m.Read8(kRowsMinus1) + 1);
  put16(0x23, m.Read16(kCharHeight));
  bool mono = display == DisplayMode::Text80x25Mono;
  block[0x25] = mono ? 0x07 : 0x08;
  put16(0x27, IsTextMode(display) ? (mono ? 0 : 16) : 256);
  block[0x29] = IsTextMode(display) ? 8 : 1;
  block[0x2A] = display == DisplayMode::Vesa800x600x256 ? 3 : 2;
  block[0x2D] = mono ? 0x25 : 0x21;
  block[0x31] = 3;
  m.WriteBlock(FarPtr{regs.di, regs.es}.Linear(), block);
  regs.set_al(0x1B);
}

// Function 1Ch (VGA), subfunction 00h: BX = 64-byte blocks to save the states of CX
// (bit 0 hardware: 2, bit 1 BIOS data: 1, bit 2 DAC: 13).
void VideoBios::StateBufferSize(Registers& regs) {
  if (!IsVga() || regs.al() != 0) return;
  uint16_t blocks = 0;
  if (regs.cx & 1) blocks += 2;
  if (regs.cx & 2) blocks += 1;
  if (regs.cx & 4) blocks += 13;
  regs.bx = blocks;
  regs.set_al(0x1C);
}

}  // namespace platform
