// VesaBios: the VESA BIOS extension 1.2, and the resident driver that brings it along.
#include "platform/bios/video_bios_vesa.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Answers the VESA calls of int 10h out of tables that the constructor puts into the machine's
// memory. Each call reads its arguments from the caller's registers and leaves its result there;
// the two information blocks are built locally and copied to ES:DI in one write. The mode itself
// lives in Vga and in the BIOS data area, not in VesaBios. The resident driver wraps a VesaBios,
// takes over the int 10h vector and hands calls with another AH to the vector it found.
constexpr uint16_t kSuccess = 0x004F, kFailed = 0x014F;
// The OEM text with its zero takes 12 bytes, so it ends below 20h; four modes and the end word
// take 10 bytes more, inside kTablesBytes.
constexpr uint16_t kModeListOffset = 0x20;
// Mode number as the data area records it while a VESA mode is on: an internal number of
// the chipset, as VESA BIOSes keep there.
constexpr uint8_t kBdaVesaMode = 0x30;

// Compares whole numbers, so callers mask off the flag bits 14 and 15 first.
const VesaBios::ModeInfo* FindMode(uint16_t number) {
  for (const VesaBios::ModeInfo& mode : VesaBios::kModes)
    if (mode.number == number) return &mode;
  return nullptr;
}

void Put16(std::span<uint8_t> block, size_t at, uint16_t v) {
  block[at] = uint8_t(v);
  block[at + 1] = uint8_t(v >> 8);
}

void PutFar(std::span<uint8_t> block, size_t at, FarPtr p) {
  Put16(block, at, p.offset);
  Put16(block, at + 2, p.segment);
}

}  // namespace

// The installed routine captures `this`, so the object has to stay at its address while the
// routine can be called.
VesaBios::VesaBios(Machine& machine, FarPtr tables)
    : machine_(machine),
      oem_(tables),
      modes_{uint16_t(tables.offset + kModeListOffset), tables.segment} {
  Memory& m = machine.memory();
  for (uint32_t i = 0; i < kTablesBytes; ++i) m.Write8(tables.Linear() + i, 0);
  // sizeof counts the terminating zero, which readers of the text need.
  for (size_t i = 0; i < sizeof kOemText; ++i)
    m.Write8(oem_.Linear() + uint32_t(i), uint8_t(kOemText[i]));
  uint32_t at = modes_.Linear();
  for (const ModeInfo& mode : kModes) {
    m.Write16(at, mode.number);
    at += 2;
  }
  m.Write16(at, 0xFFFF);
  // The window function of the mode information: a far routine doing what 4F05h does.
  window_function_ = machine.vectors().Install([this](Registers& r) { WindowControl(r); });
}

void VesaBios::Int10(Registers& regs) {
  switch (regs.al()) {
    case 0x00: ControllerInfo(regs); break;
    case 0x01: ModeInformation(regs); break;
    case 0x02: SetMode(regs); break;
    case 0x03: CurrentMode(regs); break;
    case 0x05: WindowControl(regs); break;
    case 0x04:  // state, scan line length, display start, DAC width: refused
    case 0x06:
    case 0x07:
    case 0x08: regs.ax = kFailed; break;
    default: break;  // no such function: AL does not come back as 4Fh
  }
}

void VesaBios::ControllerInfo(Registers& regs) {
  // Starts all zero: the capabilities at 0Ah and the bytes from 14h on are left that way.
  std::array<uint8_t, 256> info{};
  std::memcpy(info.data(), "VESA", 4);
  Put16(info, 0x04, kVersion);
  PutFar(info, 0x06, oem_);
  PutFar(info, 0x0E, modes_);
  Put16(info, 0x12, uint16_t(Vga::kVramSize / 0x10000));
  machine_.memory().WriteBlock(FarPtr{regs.di, regs.es}.Linear(), info);
  regs.ax = kSuccess;
}

void VesaBios::ModeInformation(Registers& regs) {
  const ModeInfo* mode = FindMode(regs.cx & 0x3FFF);
  if (!mode) {
    regs.ax = kFailed;
    return;
  }
  std::array<uint8_t, 256> info{};
  // 1Ah is bits 1, 3 and 4; a settable mode gives 1Bh.
  Put16(info, 0x00, uint16_t(0x1A | (mode->settable ? 1 : 0)));
  info[0x02] = 0x03;  // window A: present, readable
  info[0x03] = 0x05;  // window B: present, writable
  Put16(info, 0x04, machine_.profile().vesa_granularity_kb);
  Put16(info, 0x06, 64);
  Put16(info, 0x08, 0xA000);
  Put16(info, 0x0A, 0xA000);
  PutFar(info, 0x0C, window_function_.address());
  Put16(info, 0x10, mode->width);
  Put16(info, 0x12, mode->width);
  Put16(info, 0x14, mode->height);
  info[0x16] = 8;
  info[0x17] = 16;
  info[0x18] = 1;
  info[0x19] = 8;
  info[0x1A] = 1;
  info[0x1B] = 4;
  info[0x1C] = 0;
  // For 800x600, 1 MB holds two pages of 480000 bytes, giving 1. A listed mode must fit the video
  // memory, or 0 - 1 would wrap to 255.
  info[0x1D] = uint8_t(Vga::kVramSize / (uint32_t(mode->width) * mode->height) - 1);
  info[0x1E] = 1;
  machine_.memory().WriteBlock(FarPtr{regs.di, regs.es}.Linear(), info);
  regs.ax = kSuccess;
}

// 4F02h: BX below 100h is a standard mode, set through function 00h; 103h is set here.
void VesaBios::SetMode(Registers& regs) {
  bool keep = regs.bx & 0x8000;
  uint16_t number = regs.bx & 0x3FFF;
  if (number < 0x100) {
    Registers standard;
    // Bit 15 of BX becomes bit 7 of AL, the keep-memory flag of function 00h: 8003h turns into
    // 83h.
    standard.ax = uint16_t((number & 0x7F) | (keep ? 0x80 : 0));
    machine_.Int(0x10, standard);
    regs.ax = kSuccess;
    return;
  }
  const ModeInfo* mode = FindMode(number);
  if (!mode || !mode->settable || (regs.bx & 0x4000)) {
    regs.ax = kFailed;
    return;
  }
  // The display mode is fixed here, so a second settable entry in kModes would need its own
  // choice.
  machine_.vga().SetMode(DisplayMode::Vesa800x600x256, !keep);
  VideoBios::ModeRecord record;
  record.mode = kBdaVesaMode;
  record.columns = uint8_t(mode->width / 8);
  // 600 / 16 is cut to 37 rows.
  record.rows = uint8_t(mode->height / 16);
  record.page_bytes = 0;
  record.kept_memory = keep;
  VideoBios::RecordMode(machine_.memory(), record);
  regs.ax = kSuccess;
}

// Vga is asked first because the data area holds kBdaVesaMode, not 103h, while the VESA mode is
// on.
void VesaBios::CurrentMode(Registers& regs) {
  if (machine_.vga().mode() == DisplayMode::Vesa800x600x256)
    regs.bx = 0x103;
  else
    regs.bx = machine_.memory().Read8(video_bda::kMode) & 0x7F;
  regs.ax = kSuccess;
}

// Reached through 4F05h and through the far routine, so it relies on BX and DX alone. The position
// goes to Vga unchecked.
void VesaBios::WindowControl(Registers& regs) {
  if (regs.bl() > 1 || regs.bh() > 1) {
    regs.ax = kFailed;
    return;
  }
  Vga& vga = machine_.vga();
  if (regs.bh() == 0)
    vga.SetWindowPosition(regs.bl(), regs.dx);
  else
    regs.dx = vga.window_position(regs.bl());
  regs.ax = kSuccess;
}

// previous_ is read before the vector is replaced; read afterwards, it would make the handler
// chain to itself.
ResidentVesaDriver::ResidentVesaDriver(Machine& machine)
    : machine_(machine),
      vesa_(machine, FarPtr{0x0000, kSegment}),
      previous_(machine.vectors().Get(0x10)) {
  handler_ = machine.vectors().Install([this](Registers& r) {
    if (r.ah() == 0x4F)
      vesa_.Int10(r);
    else
      machine_.vectors().CallFar(previous_, r);
  });
  machine.vectors().Set(0x10, handler_.address());
}

// Restores the vector only if it still points at this handler, so a hook set later is not
// overwritten.
ResidentVesaDriver::~ResidentVesaDriver() {
  if (machine_.vectors().Get(0x10) == handler_.address()) machine_.vectors().Set(0x10, previous_);
}

}  // namespace platform
