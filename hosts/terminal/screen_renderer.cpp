// ScreenRenderer: text cells to escape sequences, drawing only the cells that changed.
#include "hosts/terminal/screen_renderer.h"

#include <algorithm>
#include <vector>

#include "hosts/captures/cp437.h"
#include "hosts/captures/text_renderer.h"

namespace hosts {
namespace {

// PC colour order (blue bit 0, green 1, red 2) to ANSI order (red bit 0, green 1, blue 2).
constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// ";R;G;B" of one of the VGA's 16 text colours.
std::string Rgb(int colour) {
  const uint32_t c = kTextColours[size_t(colour)];
  return ";" + std::to_string(c >> 16 & 0xFF) + ";" + std::to_string(c >> 8 & 0xFF) + ";" +
         std::to_string(c & 0xFF);
}

std::string Position(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Symbols that some terminals draw two cells wide (the smileys, suits and notes of the
// control-code positions): after one, the next cell is addressed anew.
bool MayBeWide(char32_t c) { return c >= 0x2600; }

}  // namespace

std::string ScreenRenderer::Sgr(uint8_t attribute, bool monochrome) const {
  int fg = attribute & 0x0F, bg = attribute >> 4;
  bool underline = false;
  if (monochrome) {
    // MDA: 00h/08h/80h/88h hidden, x0h with foreground 0 and background 7 reverse,
    // foreground 1 underlined, bit 3 bright; everything else normal grey on black.
    const int a = attribute & 0x77;
    if (a == 0x00) {
      fg = 0, bg = 0;
    } else if (a == 0x70) {
      fg = 0, bg = 7;
    } else {
      underline = (attribute & 0x07) == 0x01;
      fg = (attribute & 0x08) ? 15 : 7;
      bg = 0;
    }
  }
  std::string s = "\x1b[0";
  if (underline) s += ";4";
  switch (mode_) {
    case ColourMode::TrueColour:
      s += ";38;2" + Rgb(fg) + ";48;2" + Rgb(bg);
      break;
    case ColourMode::Ansi16:
      s += ";" + std::to_string(fg < 8 ? 30 + kAnsi[size_t(fg)] : 90 + kAnsi[size_t(fg - 8)]);
      s += ";" + std::to_string(bg < 8 ? 40 + kAnsi[size_t(bg)] : 100 + kAnsi[size_t(bg - 8)]);
      break;
    case ColourMode::Ansi8:
      if (fg >= 8) s += ";1";
      s += ";" + std::to_string(30 + kAnsi[size_t(fg & 7)]);
      s += ";" + std::to_string(40 + kAnsi[size_t(bg & 7)]);
      break;
  }
  return s + "m";
}

std::string ScreenRenderer::Render(std::span<const uint8_t> cells, bool monochrome,
                                   const TerminalCursor& cursor, int originColumn, int originRow) {
  std::string out;
  if (!valid_ || monochrome != shownMonochrome_ || originColumn != originColumn_ ||
      originRow != originRow_) {
    out += "\x1b[0m\x1b[2J";
    valid_ = false;
  }
  int at = -1;  // cell index the terminal's cursor stands on, -1 unknown
  int currentAttribute = -1;
  for (int i = 0; i < kColumns * kRows; ++i) {
    const size_t b = size_t(i) * 2;
    const uint8_t ch = b < cells.size() ? cells[b] : 0x20;
    const uint8_t attr = b + 1 < cells.size() ? cells[b + 1] : 0x07;
    if (valid_ && shown_[b] == ch && shown_[b + 1] == attr) continue;
    shown_[b] = ch;
    shown_[b + 1] = attr;
    if (at != i) out += Position(originColumn + i % kColumns, originRow + i / kColumns);
    if (attr != currentAttribute) {
      out += Sgr(attr, monochrome);
      currentAttribute = attr;
    }
    const char32_t glyph = kCp437[ch];
    AppendUtf8(out, glyph);
    at = MayBeWide(glyph) || (i + 1) % kColumns == 0 ? -1 : i + 1;
  }
  const bool drew = !out.empty();
  if (drew || !valid_ || cursor != shownCursor_) {
    if (cursor.visible) {
      out += Position(originColumn + std::clamp(cursor.column, 1, kColumns) - 1,
                      originRow + std::clamp(cursor.row, 1, kRows) - 1);
      out += cursor.block ? "\x1b[1 q" : "\x1b[3 q";  // blinking block or underline
      out += "\x1b[?25h";
    } else {
      out += "\x1b[?25l";
    }
  }
  if (drew) out = "\x1b[?2026h\x1b[?25l" + out + "\x1b[?2026l";  // one frame, no flicker
  valid_ = true;
  shownMonochrome_ = monochrome;
  shownCursor_ = cursor;
  originColumn_ = originColumn;
  originRow_ = originRow;
  return out;
}

std::string CentredMessage(const std::string& text, int columns, int rows) {
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  // Lines of at most `columns` characters, broken at blanks.
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&] {
    if (word.empty()) return;
    if (!line.empty() && int(line.size() + 1 + word.size()) > columns) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ') flushWord();
    else word += c;
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  const int top = std::max(1, (rows - int(lines.size())) / 2 + 1);
  for (size_t i = 0; i < lines.size() && top + int(i) <= std::max(rows, 1); ++i) {
    std::string shown = lines[i].substr(0, size_t(std::max(columns, 1)));
    const int left = std::max(1, (columns - int(shown.size())) / 2 + 1);
    out += Position(left, top + int(i)) + shown;
  }
  return out;
}

}  // namespace hosts
