// TextRenderer: the 80x25 text cells drawn as a VGA draws them: 9x16 cells (720x400),
// 16 colours, the ninth column of the line-drawing characters C0h-DFh repeated, blinking
// characters (attribute bit 7) and the hardware cursor.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {
class Machine;
}

namespace hosts {

inline constexpr int kTextPixelWidth = 720;
inline constexpr int kTextPixelHeight = 400;

// The 16 text colours of the VGA's default palette, 0x00RRGGBB.
inline constexpr std::array<uint32_t, 16> kTextColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct TextCursor {
  bool visible = false;
  int column = 0, row = 0;              // 0-based
  int first_line = 14, last_line = 15;  // scan lines within the 16-line cell
  friend bool operator==(const TextCursor&, const TextCursor&) = default;
};

struct TextScreenState {
  std::array<uint8_t, 4000> cells{};
  bool mono = false;
  TextCursor cursor;
  bool blink_on = true;   // blinking characters shown (phase of the 32-frame blink)
  bool cursor_on = true;  // cursor shown (phase of the 16-frame blink)
  friend bool operator==(const TextScreenState&, const TextScreenState&) = default;
};

// What the screen shows at the machine's current time: the cells, the BIOS cursor
// (data area 0450h, 0460h/0461h) and the blink phases.
TextScreenState CaptureTextScreen(platform::Machine& machine);

// Draws the state into 720 * 400 XRGB8888 pixels.
void RenderText(const TextScreenState& state, std::span<uint32_t> out);

}  // namespace hosts
