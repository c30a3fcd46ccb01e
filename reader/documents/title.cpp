// Titles: centring a title in its band and drawing it with the title font.
#include "reader/documents/title.h"

#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/text/glyph_table.h"

namespace reader {

uint16_t TitleOrigin(uint8_t cellWidth, uint8_t length) {
  // (500 - W L) / 2 + 100 = (700 - W L) / 2; at most 255 x 30 wide, so 32 bits hold it.
  const int32_t twice = 700 - int32_t(cellWidth) * length;
  const int32_t x0 = twice >= 0 ? (twice + 1) / 2 : -((-twice + 1) / 2);
  return uint16_t(x0);
}

void DrawTitle(Display& display, uint16_t bandRight, const common::CountedString<30>& title,
               const FontHandle& font) {
  display.FillRect(kTitleBandLeft, kTitleBandTop, bandRight, kTitleBandBottom, 0);
  const uint8_t width = RecordOf(display.machine().dos(), font).cellWidth();
  const uint8_t length = uint8_t(title.size());
  const uint16_t x0 = TitleOrigin(width, length);
  for (uint32_t i = 1; i <= length; ++i) {
    DrawGlyph(display, uint16_t(x0 + i * width), kTitleBandTop, GlyphOf(title[i - 1]), TextColour,
              font);
  }
}

}  // namespace reader
