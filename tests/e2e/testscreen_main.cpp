// klt-testscreen: a test screen in the VESA mode (a background pattern, filled rectangles,
// the pointer) that waits for a click and ends; the hosts' end-to-end tests run it.
#include <algorithm>

#include "hosts/launcher/run_program.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/graphics/pointer.h"
#include "reader/shell/vesa_detection.h"

namespace {

// Colours: 0-63 a blue-to-orange ramp for the background, 64-71 the rectangles, 55 the
// pointer (white).
void MakePalette(reader::Display& display) {
  reader::Palette& p = display.WorkingPalette;
  for (int i = 0; i < 64; ++i) {
    p[size_t(i) * 3] = uint8_t(i);
    p[size_t(i) * 3 + 1] = uint8_t(i / 2);
    p[size_t(i) * 3 + 2] = uint8_t(63 - i);
  }
  const uint8_t rects[8][3] = {{63, 0, 0},  {0, 63, 0},  {0, 0, 63},   {63, 63, 0},
                               {0, 63, 63}, {63, 0, 63}, {32, 32, 32}, {1, 2, 3}};
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) p[size_t(64 + i) * 3 + size_t(c)] = rects[i][c];
  for (int c = 0; c < 3; ++c) p[55 * 3 + size_t(c)] = 63;
  display.UploadPalette();
}

void DrawScreen(reader::Display& display) {
  // 16x16 tiles whose colour walks the ramp diagonally.
  for (uint16_t ty = 0; ty < 600 / 16 + 1; ++ty)
    for (uint16_t tx = 0; tx < 800 / 16; ++tx) {
      uint8_t colour = uint8_t((tx + ty * 3) % 48);
      if (colour == 55) colour = 54;
      display.FillRect(uint16_t(tx * 16), uint16_t(ty * 16), uint16_t(tx * 16 + 16),
                       uint16_t(std::min(600, ty * 16 + 16)), colour);
    }
  display.FillRect(40, 40, 240, 140, 64);
  display.FillRect(700, 60, 780, 100, 65);  // across the first bank boundary (row 81)
  display.FillRect(300, 250, 500, 350, 66);
  display.FillRect(0, 560, 800, 600, 67);    // the bottom rows
  display.FillRect(799, 0, 800, 600, 68);    // the last column
  display.FillRect(100, 400, 101, 401, 71);  // one pixel
}

void TestScreen(platform::Machine& machine) {
  reader::VesaState vesa(machine);
  reader::DetectVesa(machine, vesa);
  if (!vesa.VesaPresent) machine.dos().Halt(1);
  reader::Display display(machine, vesa.BankFactor);
  display.SetVesaMode();
  MakePalette(display);
  DrawScreen(display);
  reader::Pointer pointer(display);
  pointer.SetMouseColumns(0, 799);
  pointer.SetMouseRows(0, 599);
  pointer.ShowPointer();
  while (pointer.MouseButtons() == 0) {
  }
  while (pointer.MouseButtons() != 0) {
  }
  pointer.HidePointer();
  display.SetTextMode();
}

}  // namespace

int main(int argc, char** argv) {
  hosts::ProgramInfo info;
  info.name = "klt-testscreen";
  info.summary = "A test screen: background, rectangles and the pointer; a click ends it.";
  info.details = "Exit codes: 0 after a click, 1 without a VESA BIOS.";
  info.default_host = hosts::HostKind::Sdl;
  return hosts::RunProgram(argc, argv, info, TestScreen);
}
