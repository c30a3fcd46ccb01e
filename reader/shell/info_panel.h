// InfoPanel: the hidden box of five text lines (free memory, page, picture) at the lower right.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/counted_string.h"
#include "reader/text/font.h"

namespace platform {
class Dos;
}

namespace reader {

class Display;
class Pointer;
struct ArticleDocument;

inline constexpr uint8_t kPanelLines = 5;

struct InfoPanel {
  uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the box; the reader's is (542, 525)-(779, 591)
  uint8_t colour = 0;                       // handed to DrawGlyph
  FontHandle font;                          // a copy of SystemFont; its margins are not used
  std::array<common::CountedString<30>, kPanelLines> lines;  // line n at index n - 1
  bool PanelEnabled = false;  // set by OpenPanel only; nothing clears it
};

// Clears the box, takes the font, empties the lines and enables the panel.
void OpenPanel(Display& display, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour,
               const FontHandle& font, InfoPanel& panel);
// Line n (1..5) becomes the first 30 characters of text, shown or not; other n are ignored.
void SetPanelLine(uint8_t n, std::string_view text, InfoPanel& panel);
// When enabled: with the pointer hidden, clears the box and draws the lines that are not
// empty. A disabled panel draws nothing and leaves the pointer alone.
void RedrawPanel(Display& display, Pointer& pointer, InfoPanel& panel);
// Line 1: "Memory : " and the largest free block, right-aligned in 6 characters.
void ShowMemoryLine(platform::Dos& dos, InfoPanel& panel);
// Lines 2 and 3 from the article: "Page   : " current/count (2 characters each) and
// "PCX    : " with the current page's picture name when it has a picture.
void ShowPageLines(platform::Dos& dos, const ArticleDocument& article, InfoPanel& panel);

// n right-aligned in `width` characters, keeping the first `width` characters of a longer
// number.
std::string FieldText(uint32_t n, size_t width);

}  // namespace reader
