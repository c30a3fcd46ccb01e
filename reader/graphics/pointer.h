// Pointer: the software mouse pointer, a 16 x 12 arrow drawn by the driver's event routine.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {
class Machine;
}

namespace reader {

class Display;

class Pointer {
 public:
  // Installs PointerEvent at a far address of its own (handed to int 33h function 0Ch by
  // ShowPointer). The mouse driver is reached through display.machine().
  explicit Pointer(Display& display);
  // Switches the event routine off if the pointer is still shown (the screen is left alone).
  ~Pointer();
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;

  void SetMouseRows(uint16_t min, uint16_t max);     // int 33h function 8
  void SetMouseColumns(uint16_t min, uint16_t max);  // int 33h function 7
  void ShowPointer();
  void HidePointer();
  void ReadMousePos(uint16_t& x, uint16_t& y);       // int 33h function 3
  uint16_t MouseButtons();                           // bit 0 left, 1 right, 2 middle
  uint8_t PixelUnderPointer() const { return PointerSaveUnder[0]; }

  void DrawPointer(uint16_t x, uint16_t y, uint8_t colour);
  void ErasePointer();
  // The event routine: CX = x, DX = y from the driver.
  void PointerEvent(platform::Registers& regs);

  bool shown() const { return shown_; }
  platform::FarPtr event_address() const { return event_.address(); }

  const uint8_t PointerColour = 55;
  uint16_t PointerX = 0, PointerY = 0;
  // The 16 x 12 pixels under the box, row by row; byte 0 is under the hot spot.
  std::array<uint8_t, 192> PointerSaveUnder{};

 private:
  Display& display_;
  platform::Machine& machine_;
  platform::HandlerRegistration event_;
  bool shown_ = false;
};

}  // namespace reader
