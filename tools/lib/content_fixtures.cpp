// Content fixtures: building font, menu and article bytes from their descriptions.
#include "tools/lib/content_fixtures.h"

#include <algorithm>
#include <stdexcept>

#include "reader/text/glyph_table.h"

namespace tools {

namespace {

// Builds font, menu and article bytes from plain descriptions. Each builder first makes a
// zero-filled buffer of the final size, then writes its fields at computed offsets, so whatever is
// not described stays zero unless it is filled explicitly. Strings go through PutCounted and
// limits through Require; both throw std::invalid_argument, so oversized input cannot spill into
// the next field.
constexpr uint32_t kFontBytes = 26454, kGlyphsAt = 54, kGlyphBytes = 240, kRowBytes = 5;
// A menu page is 50 texts of 31 bytes, 50 link bytes and 50 names of 13: 1550 + 50 + 650. An
// article page is 20 bytes and 25 lines of 60.
constexpr uint32_t kMenuPageBytes = 2250, kArticlePageBytes = 1520;
constexpr uint8_t kSpaceGlyph = 108;

void Require(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) throw std::invalid_argument(detail.empty() ? what : std::string(what) + ": " + detail);
}

// A counted string of `capacity` places at `at`.
void PutCounted(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t capacity) {
  if (text.size() > capacity) Require(false, "text longer than its capacity", text);
  // The length byte comes first, so a string takes capacity + 1 bytes; unused places keep their
  // zeros.
  out[at] = uint8_t(text.size());
  std::copy(text.begin(), text.end(), out.begin() + long(at + 1));
}

}  // namespace

std::vector<uint8_t> BuildFontRecord(const FontDescription& font) {
  std::vector<uint8_t> out(kFontBytes, 0);
  out[52] = font.cellWidth;
  out[53] = font.cellHeight;
  for (const GlyphDrawing& g : font.glyphs) {
    Require(g.glyph < reader::kGlyphCount, "glyph above 109");
    Require(g.rows.size() <= 48, "glyph taller than 48 rows");
    for (size_t r = 0; r < g.rows.size(); ++r) {
      const std::string& row = g.rows[r];
      Require(row.size() <= kRowBytes * 8, "glyph row wider than 40 columns");
      for (size_t j = 0; j < row.size(); ++j) {
        Require(row[j] == '#' || row[j] == '.', "glyph rows hold '#' and '.' only");
        if (row[j] == '#') {
          // Glyph 3, row 2, column 10: 54 + 720 + 10 + 1 = byte 785, bit 2. The |= keeps the
          // neighbouring columns already set in that byte.
          out[kGlyphsAt + kGlyphBytes * g.glyph + kRowBytes * r + j / 8] |= uint8_t(1u << (j % 8));
        }
      }
    }
  }
  return out;
}

std::vector<uint8_t> BuildMenuFile(const MenuDescription& menu) {
  std::vector<uint8_t> out(32 + kMenuPageBytes * menu.pages.size(), 0);
  // Capped so that 256 pages do not wrap to 0. An explicit pageCount changes only this byte, not
  // the pages stored.
  out[0] = menu.pageCount.value_or(uint8_t(std::min<size_t>(menu.pages.size(), 255)));
  PutCounted(out, 1, menu.title, 30);
  for (size_t k = 0; k < menu.pages.size(); ++k) {
    const size_t page = 32 + kMenuPageBytes * k;
    for (const auto& [n, entry] : menu.pages[k].entries) {
      Require(n >= 1 && n <= 50, "menu entry outside 1..50");
      // Entry 26 of the second page has its text at 2282 + 775 = 3057, its link byte at 3857 and
      // its name at 4207.
      PutCounted(out, page + 31 * size_t(n - 1), entry.text, 30);
      out[page + 1550 + size_t(n - 1)] = entry.link ? 1 : 0;
      PutCounted(out, page + 1600 + 13 * size_t(n - 1), entry.article, 12);
    }
  }
  return out;
}

uint32_t ArticleGlyphOffset(uint32_t k, uint32_t a, uint32_t i) {
  // The last place of page 2 is 32 + 1520 + 20 + 1440 + 59 = 3071. An argument of 0 would wrap, as
  // the values are unsigned.
  return 32 + kArticlePageBytes * (k - 1) + 20 + 60 * (a - 1) + (i - 1);
}

std::vector<uint8_t> BuildArticleFile(const ArticleDescription& article) {
  std::vector<uint8_t> out(32 + kArticlePageBytes * article.pages.size(), 0);
  PutCounted(out, 0, article.title, 30);
  out[31] = article.pageCount.value_or(uint8_t(std::min<size_t>(article.pages.size(), 255)));
  for (size_t k = 0; k < article.pages.size(); ++k) {
    const ArticlePageDescription& desc = article.pages[k];
    const size_t page = 32 + kArticlePageBytes * k;
    if (desc.picture) {
      const PagePictureDescription& p = *desc.picture;
      // Low byte first: 0x1234 is stored as 0x34, 0x12.
      out[page + 1] = 1;
      out[page + 2] = uint8_t(p.x);
      out[page + 3] = uint8_t(p.x >> 8);
      out[page + 4] = uint8_t(p.y);
      out[page + 5] = uint8_t(p.y >> 8);
      out[page + 6] = p.scale;
      // Takes 13 bytes, 7 to 19, and so ends right before the text at 20.
      PutCounted(out, page + 7, p.name, 12);
    }
    Require(desc.lines.size() <= 25, "page longer than 25 lines");
    // Must come before the lines are written. Zero is the glyph of 'A', so short or absent lines
    // need real space glyphs.
    std::fill(out.begin() + long(page + 20), out.begin() + long(page + kArticlePageBytes),
              kSpaceGlyph);
    for (size_t a = 0; a < desc.lines.size(); ++a) {
      const std::string& line = desc.lines[a];
      if (line.size() > 60) Require(false, "page line longer than 60 characters", line);
      for (size_t i = 0; i < line.size(); ++i) {
        // The cast keeps character codes above 127 from turning negative where char is signed.
        out[ArticleGlyphOffset(uint32_t(k + 1), uint32_t(a + 1), uint32_t(i + 1))] =
            reader::GlyphOf(uint8_t(line[i]));
      }
    }
  }
  return out;
}

}  // namespace tools
