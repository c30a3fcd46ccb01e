// VesaBios: the VESA BIOS extension 1.2 (int 10h, AH = 4Fh), in ROM or as a resident driver.
//
//   4F00h controller information (256 bytes at ES:DI)
//     00h "VESA"  04h version 0102h  06h far OEM text  0Ah capabilities (0: 6-bit DAC)
//     0Eh far mode list (words, ending FFFFh)  12h memory in 64 KB blocks
//   4F01h mode information of mode CX (256 bytes at ES:DI)
//     00h attributes (bit 0 settable, 1 extended fields, 3 colour, 4 graphics)
//     02h/03h window A/B attributes (bit 0 present, 1 readable, 2 writable)
//     04h granularity KB  06h window size KB  08h/0Ah window A/B segment  0Ch far window function
//     10h bytes per line  12h/14h width/height  16h/17h character cell  18h planes
//     19h bits per pixel  1Ah banks  1Bh memory model (4: packed pixel)  1Ch bank size
//     1Dh image pages - 1  1Eh reserved (1)
//   4F02h set mode BX (bit 15: keep memory)   4F03h current mode in BX
//   4F05h window control: BH = 0 set window BL to position DX, BH = 1 get it in DX
//   4F04h, 4F06h-4F08h answer AH = 1; functions beyond leave AX alone (not supported)
// Answers: AL = 4Fh, AH = 0 success, 1 failure. Window A reads and window B writes (Vga).
#pragma once

#include <cstdint>

#include "platform/pc/memory.h"
#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;

class VesaBios {
 public:
  struct ModeInfo {
    uint16_t number, width, height;
    bool settable;
  };
  // The listed modes, in list order: the list starts with 100h and holds 103h, the only mode
  // this card sets.
  static constexpr ModeInfo kModes[] = {
      {0x100, 640, 400, false}, {0x101, 640, 480, false}, {0x103, 800, 600, true},
      {0x105, 1024, 768, false}};
  static constexpr uint16_t kVersion = 0x0102;
  static constexpr char kOemText[] = "KLT-PC SVGA";
  static constexpr uint16_t kTablesBytes = 0x40;  // OEM text at +0, mode list at +20h

  // Writes the OEM text and the mode list at `tables` in the memory map (kTablesBytes).
  VesaBios(Machine& machine, FarPtr tables);

  // Answers AH = 4Fh; other calls are not its business.
  void Int10(Registers& regs);

  FarPtr oem_text() const { return oem_; }
  FarPtr mode_list() const { return modes_; }

 private:
  void ControllerInfo(Registers& regs);
  void ModeInformation(Registers& regs);
  void SetMode(Registers& regs);
  void CurrentMode(Registers& regs);
  void WindowControl(Registers& regs);

  Machine& machine_;
  FarPtr oem_, modes_;
  HandlerRegistration window_function_;  // the far routine of mode information 0Ch
};

// A card maker's resident VESA driver, loaded high at E000h: it hooks int 10h, answers the
// VESA calls as a BIOS would (the same tables, the same "VESA" signature) and passes every
// other call on to the vector it found. Puts that vector back when it goes.
class ResidentVesaDriver {
 public:
  static constexpr uint16_t kSegment = 0xE000;

  explicit ResidentVesaDriver(Machine& machine);
  ~ResidentVesaDriver();
  ResidentVesaDriver(const ResidentVesaDriver&) = delete;
  ResidentVesaDriver& operator=(const ResidentVesaDriver&) = delete;

 private:
  Machine& machine_;
  VesaBios vesa_;
  FarPtr previous_;
  HandlerRegistration handler_;
};

}  // namespace platform
