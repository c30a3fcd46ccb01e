// Where the reader puts things on its 800 x 600 screen: the text grid, the title bands, the
// page picture's rectangle. The content compiler lays text out and checks against these.
#pragma once

#include <cstdint>

#include "reader/documents/title.h"

namespace tools::make {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;
inline constexpr int kPageLines = 25;
inline constexpr int kPageColumns = 60;
inline constexpr int kColumnMargin = 5;  // cells left of text column 1 (menu and pages)
inline constexpr int kRowMargin = 3;     // cells above text row 1
inline constexpr int kMenuColumns = 30;  // a menu entry's places; the right column starts at 31
inline constexpr int kMenuRows = 25;
inline constexpr int kMenuEntries = 50;
inline constexpr int kMenuPagesMax = 10;
inline constexpr int kArticlePagesMax = 255;
inline constexpr int kTitleMax = 30;

inline constexpr int kPictureXShift = 36;  // a page picture is drawn at its x + 36
inline constexpr int kPictureWidth = 320;  // the saved and restored rectangle
inline constexpr int kPictureHeight = 200;
inline constexpr int kPictureColoursMax = 126;  // pixel values 0..125, shown at 125..250

inline constexpr int kTitleY = reader::kTitleBandTop;  // titles are drawn at y 15 in a band to y 47
inline constexpr int kTitleBandBottom = reader::kTitleBandBottom;
inline constexpr int kTitleBandLeft = reader::kTitleBandLeft;
inline constexpr int kMenuTitleBandRight = reader::kMenuTitleBandRight;
inline constexpr int kArticleTitleBandRight = reader::kArticleTitleBandRight;
inline constexpr int kButtonsTop = 529;    // the music buttons' top row

// Top-left pixel of text cell (column, line), both from 1.
inline int CellX(int column, int cellWidth) { return (kColumnMargin + column) * cellWidth; }
inline int CellY(int line, int cellHeight) { return (kRowMargin + line) * cellHeight; }

// The x of a title's first glyph: the reader's title origin plus W (titles hold at most 30
// characters, so the origin lies well within 16 signed bits).
inline int TitleFirstX(int cellWidth, int length) {
  return int16_t(reader::TitleOrigin(uint8_t(cellWidth), uint8_t(length))) + cellWidth;
}

// A page picture's rectangle on screen, right and bottom exclusive.
struct Rect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool Contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
  bool Overlaps(const Rect& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
};
inline Rect PictureRect(int pageX, int pageY) {
  return {pageX + kPictureXShift, pageY, pageX + kPictureXShift + kPictureWidth, pageY + kPictureHeight};
}

}  // namespace tools::make
