// InfoPanel: its texts, kept whether or not it is shown, and drawing them into the box.
#include "reader/shell/info_panel.h"

#include "platform/machine.h"
#include "reader/documents/article.h"
#include "reader/graphics/display.h"
#include "reader/graphics/pointer.h"
#include "reader/text/glyph_table.h"

namespace reader {

// Call it before setting any text that should stay, since it empties all the lines. The screen
// shows only the cleared box until RedrawPanel is called.
void OpenPanel(Display& display, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour,
               const FontHandle& font, InfoPanel& panel) {
  display.FillRect(x1, y1, x2, y2, 0);
  panel.font = font;
  for (auto& line : panel.lines) line = {};
  panel.x1 = x1;
  panel.y1 = y1;
  panel.x2 = x2;
  panel.y2 = y2;
  panel.colour = colour;
  panel.PanelEnabled = true;
}

void SetPanelLine(uint8_t n, std::string_view text, InfoPanel& panel) {
  // This check keeps n - 1 inside the array; n = 0 would otherwise index far out of it.
  if (n < 1 || n > kPanelLines) return;
  panel.lines[n - 1] = common::CountedString<30>(text);
}

void RedrawPanel(Display& display, Pointer& pointer, InfoPanel& panel) {
  // Returning before HidePointer keeps the hide and show calls paired.
  if (!panel.PanelEnabled) return;
  pointer.HidePointer();
  display.FillRect(panel.x1, panel.y1, panel.x2, panel.y2, 0);
  const FontRecord font = RecordOf(display.machine().dos(), panel.font);
  for (uint32_t i = 1; i <= kPanelLines; ++i) {
    const auto& line = panel.lines[i - 1];
    const uint16_t y = uint16_t(panel.y1 + (i - 1) * font.cellHeight());
    for (uint32_t j = 1; j <= line.size(); ++j) {
      // Text starts two pixels inside the left edge. Nothing is clipped at x2: with x1 = 542 and
      // 8-pixel cells, character 30 starts at 776 and its cell reaches 783.
      const uint16_t x = uint16_t(panel.x1 + 2 + (j - 1) * font.cellWidth());
      DrawGlyph(display, x, y, GlyphOf(line[j - 1]), panel.colour, panel.font);
    }
  }
  pointer.ShowPointer();
}

std::string FieldText(uint32_t n, size_t width) {
  std::string digits = std::to_string(n);
  // This branch also keeps width - digits.size() below from wrapping round: 1234567 in 6
  // characters gives "123456".
  if (digits.size() >= width) return digits.substr(0, width);
  return std::string(width - digits.size(), ' ') + digits;
}

void ShowMemoryLine(platform::Dos& dos, InfoPanel& panel) {
  SetPanelLine(1, "Memory : " + FieldText(dos.MaxAvail(), 6), panel);
}

void ShowPageLines(platform::Dos& dos, const ArticleDocument& article, InfoPanel& panel) {
  SetPanelLine(
      2, "Page   : " + FieldText(article.currentPage, 2) + "/" + FieldText(article.pageCount, 2),
      panel);
  const PagePicture picture = PagePictureOf(dos, article, article.currentPage);
  // A page without a picture still writes the bare label, so the name from the page shown before
  // does not stay.
  SetPanelLine(3, "PCX    : " + (picture.flag != 0 ? picture.name.str() : std::string()), panel);
}

}  // namespace reader
