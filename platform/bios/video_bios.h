// VideoBios: interrupt 10h as the profile's card answers it, with the VESA extension when the
// ROM has one, and a resident VESA driver in front of it when the profile loads one.
//
//   00h set mode AL (bit 7: keep memory; EGA/VGA)   01h cursor shape CH/CL
//   02h cursor position DH/DL of page BH            03h read cursor: DH/DL, CH/CL
//   06h/07h scroll up/down   08h read cell   09h/0Ah write cells   0Eh teletype
//   0Fh AL = mode, AH = columns, BH = active page
//   12h BL = 10h EGA information (EGA, VGA); BL = 32h video addressing (VGA: AL = 12h)
//   1Ah display combination (VGA: AL = 1Ah, BL = 08h)
//   1Bh functionality and state (VGA unless the profile lacks it: AL = 1Bh, 64 bytes at ES:DI,
//       the first dword a far pointer to the static functionality table in the ROM)
//   1Ch state buffer size (VGA: AL = 1Ch)
//   4Fh VESA (see video_bios_vesa.h)
// A function the card does not have returns the registers unchanged, as a BIOS without it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/memory.h"
#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;
class VesaBios;
class ResidentVesaDriver;

// The video part of the BIOS data area (segment 0040h):
//   49h mode   4Ah columns (word)   4Ch page size (word)   4Eh page start (word)
//   50h column, row of the cursor of pages 0-7   60h cursor end line   61h cursor start line
//   62h active page   63h CRTC port (word)   65h mode control register
//   84h rows - 1   85h character height (word)   87h bit 7: the last mode set kept memory
namespace video_bda {
inline constexpr uint32_t kMode = 0x449, kColumns = 0x44A, kPageBytes = 0x44C,
                          kPageStart = 0x44E, kCursors = 0x450, kCursorEnd = 0x460,
                          kCursorStart = 0x461, kActivePage = 0x462, kCrtcPort = 0x463,
                          kModeControl = 0x465, kRowsMinus1 = 0x484, kCharHeight = 0x485,
                          kInfo = 0x487;
}  // namespace video_bda

class VideoBios {
 public:
  // Lays out the video BIOS ROM at C000h (see video_bios_rom.h), takes vector 10h, loads the
  // resident VESA driver when the profile has one, and sets the start-up text mode (03h, or
  // 07h on MDA) as the power-on self test does. Throws std::runtime_error when the profile's
  // ROM file cannot be used.
  explicit VideoBios(Machine& machine);
  ~VideoBios();
  VideoBios(const VideoBios&) = delete;
  VideoBios& operator=(const VideoBios&) = delete;

  // The ROM's own int 10h entry (what vector 10h points to unless a driver hooked it).
  void Int10(Registers& regs);

  // The cursor of the active page as the BIOS keeps it: column and row from 0, start and end
  // scan lines as set through function 01h; hidden when start has bit 5 set or lies below end.
  struct TextCursor {
    uint8_t column = 0, row = 0, start = 0, end = 0;
    bool visible = true;
  };
  TextCursor text_cursor() const;

  // A card maker's resident VESA driver is started (a program of the start batch): from now
  // on it answers the VESA calls in front of the ROM. A second start changes nothing.
  void LoadResidentVesa();
  bool resident_vesa_loaded() const { return resident_ != nullptr; }

  // What the BIOS data area says about the mode (as function 0Fh reads it).
  uint8_t mode() const;

  // Records a mode in the data area; also used by the VESA extension for its modes.
  struct ModeRecord {
    uint8_t mode = 3, columns = 80, rows = 25, char_height = 16;
    uint16_t page_bytes = 0x1000, cursor_shape = 0x0607, crtc_port = 0x3D4;
    bool kept_memory = false;
  };
  static void RecordMode(Memory& memory, const ModeRecord& record);

 private:
  void SetMode(Registers& regs);
  void GetMode(Registers& regs);
  void EgaInformation(Registers& regs);
  void DisplayCombination(Registers& regs);
  void FunctionalityState(Registers& regs);
  void StateBufferSize(Registers& regs);
  // Text services (video_bios_text.cpp).
  void SetCursorShape(Registers& regs);
  void SetCursorPosition(Registers& regs);
  void ReadCursor(Registers& regs);
  void Scroll(Registers& regs, bool up);
  void ReadCell(Registers& regs);
  void WriteCells(Registers& regs, bool with_attribute);
  void Teletype(Registers& regs);

  bool IsVga() const;
  bool IsEgaOrVga() const;

  Machine& machine_;
  HandlerRegistration handler_;
  std::unique_ptr<VesaBios> vesa_;
  std::unique_ptr<ResidentVesaDriver> resident_;
};

}  // namespace platform
