// Titles: centring a title in its band and drawing it with the title font.
#include "reader/documents/title.h"

#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/text/glyph_table.h"

namespace reader {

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
