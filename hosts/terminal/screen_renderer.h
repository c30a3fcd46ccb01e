// ScreenRenderer: the 80x25 text cells as terminal escape sequences, only what changed.
//
// Colours: the 16 text colours as ANSI colours (30-37/90-97 foreground, 40-47/100-107
// background), as 24-bit colours of the VGA's text palette, or, on an 8-colour terminal,
// bright foregrounds as bold and the backgrounds 8-15 as their dark twins. Attribute bit 7
// counts as a bright background (the blink attribute is not shown blinking). A monochrome
// screen shows its attributes as the MDA does: normal, bright, underline, reverse, hidden.
// Characters go through code page 437 to UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace hosts {

enum class ColourMode { Ansi8, Ansi16, TrueColour };

struct TerminalCursor {
  bool visible = false;
  int column = 1, row = 1;  // 1-based, within the 80x25 cells
  bool block = false;       // a tall cursor (insert mode) as a block, else an underline
  friend bool operator==(const TerminalCursor&, const TerminalCursor&) = default;
};

class ScreenRenderer {
 public:
  static constexpr int kColumns = 80, kRows = 25;
  static constexpr size_t kCellBytes = kColumns * kRows * 2;

  explicit ScreenRenderer(ColourMode mode) : mode_(mode) {}

  // The sequences that bring the terminal from what was last drawn to `cells` (4000 bytes)
  // and `cursor`, with the screen's top-left cell at terminal cell (originColumn,
  // originRow). Empty when nothing changed.
  std::string Render(std::span<const uint8_t> cells, bool monochrome, const TerminalCursor& cursor,
                     int originColumn = 1, int originRow = 1);
  // The terminal was cleared or resized: the next Render draws everything.
  void Invalidate() { valid_ = false; }

  // The SGR sequence of an attribute (exposed for tests).
  std::string Sgr(uint8_t attribute, bool monochrome) const;

 private:
  ColourMode mode_;
  bool valid_ = false;
  std::array<uint8_t, kCellBytes> shown_{};
  bool shownMonochrome_ = false;
  TerminalCursor shownCursor_{};
  int originColumn_ = 1, originRow_ = 1;
};

// A message in the middle of a terminal of `columns` x `rows` (the screen cleared first).
std::string CentredMessage(const std::string& text, int columns, int rows);

}  // namespace hosts
