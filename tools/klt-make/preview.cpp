// Preview: the reader's screen drawn from the compiled entries, for authors.
#include "tools/klt-make/preview.h"

#include "reader/text/glyph_table.h"
#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/charset.h"
#include "tools/klt-make/picture.h"

namespace tools::make {

namespace {

// Composes the reader's screen from a magazine's compiled entries and encodes it as an indexed
// PNG. PreviewScreen draws the background, the buttons, then the menu or an article page, with the
// helpers all drawing into one Screen that holds palette indices and a 6-bit palette. Order
// matters: blocks and pictures overwrite what is there, while text is added to the indices beneath
// it and so must come last at its place. Absent or undecodable pictures and absent fonts are left
// out, but an unusable menu or article, or a page out of range, throws CompileError.
struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kScreenWidth) * kScreenHeight, 0);
  std::array<Rgb, 256> dac{};  // 6-bit values
  // Clips to the screen, so callers may draw pictures that hang over an edge.
  void Put(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight) pixels[size_t(y * kScreenWidth + x)] = v;
  }
  // The sum wraps at 256: adding 23 to 240 leaves 7.
  void Add(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight) pixels[size_t(y * kScreenWidth + x)] += v;
  }
  // x2 and y2 are exclusive.
  void Fill(int x1, int y1, int x2, int y2, uint8_t v) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) Put(x, y, v);
  }
};

// Null when the entry is missing; the result is borrowed, not a copy.
const std::vector<uint8_t>* Bytes(const Magazine& m, const std::string& name) {
  const MagazineEntry* e = m.Find(name);
  return e ? &e->bytes : nullptr;
}

void Block(Screen& s, const Magazine& m, const std::string& name, int x, int y) {
  const auto* b = Bytes(m, name);
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  std::string error;
  if (!b || !DecodeBlock(*b, w, h, px, error)) return;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) s.Put(x + c, y + r, px[size_t(r * w + c)]);
}

// Adds 23 under each inked dot, so the ink colour depends on what lies beneath. The last cell
// column is not tested: a cell 9 wide draws columns 0 to 7.
void Glyph(Screen& s, const std::vector<uint8_t>* font, int x, int y, uint8_t glyph) {
  if (!font) return;
  FontMetrics f = MetricsOf(*font);
  for (int r = 0; r < f.cellHeight; ++r)
    for (int c = 0; c + 1 < f.cellWidth; ++c)
      if (RecordInk(*font, glyph, r, c)) s.Add(x + c, y + r, 23);
}

// The band is cleared even without a font. Since Glyph adds, title ink over the cleared band
// becomes entry 23.
void Title(Screen& s, const std::vector<uint8_t>* big, const std::vector<uint8_t>& title, int right) {
  s.Fill(kTitleBandLeft, kTitleY, right, kTitleBandBottom, 0);
  if (!big) return;
  int w = MetricsOf(*big).cellWidth, x = TitleFirstX(w, int(title.size()));
  for (size_t i = 0; i < title.size(); ++i) Glyph(s, big, x + int(i) * w, kTitleY, reader::GlyphOf(title[i]));
}

}  // namespace

std::vector<uint8_t> PreviewScreen(const Magazine& m, const std::string& article, int page) {
  Screen s;
  std::string error;
  if (const auto* bg = Bytes(m, "KLT.PCX")) {
    IndexedPicture p;
    if (DecodePcx(*bg, p, error)) {
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) s.Put(x, y, p.pixels[size_t(y * p.width + x)]);
      for (int i = 0; i < 256; ++i)
        s.dac[size_t(i)] = {Dac6(p.palette[size_t(i)][0]), Dac6(p.palette[size_t(i)][1]), Dac6(p.palette[size_t(i)][2])};
    }
  }
  Block(s, m, "FEL0.GFX", 32, 544);
  Block(s, m, "LE0.GFX", 118, 544);
  Block(s, m, "KI0.GFX", 216, 544);
  Block(s, m, "RADIO1.GFX", 326, 529);
  Block(s, m, "RADIO0.GFX", 326, 549);
  Block(s, m, "RADIO0.GFX", 326, 569);
  const auto* system = Bytes(m, "SYSTEM.FNT");
  const auto* big = Bytes(m, "BIG.FNT");
  // The default metrics are never used for drawing, as Glyph returns at once when the font is
  // null.
  FontMetrics f = system ? MetricsOf(*system) : FontMetrics{};
  if (article.empty()) {
    MenuDocument menu;
    const auto* bytes = Bytes(m, "MENU.MNU");
    if (!bytes || !DecodeMenu(*bytes, menu, error)) throw CompileError(m.origin, "no menu to preview: " + error);
    Title(s, big, menu.title, kMenuTitleBandRight);
    for (int n = 0; n < kMenuEntries; ++n) {
      // Rows and columns count from 1. The first kMenuRows entries start at column 1; entry n =
      // kMenuRows starts again at row 1, in column 31.
      int row = n < kMenuRows ? n + 1 : n + 1 - kMenuRows, first = n < kMenuRows ? 1 : 31;
      const auto& text = menu.pages[0][size_t(n)].text;
      for (size_t i = 0; i < text.size(); ++i)
        Glyph(s, system, CellX(first + int(i), f.cellWidth), CellY(row, f.cellHeight), reader::GlyphOf(text[i]));
    }
  } else {
    ArticleDocument doc;
    const MagazineEntry* e = m.Find(article);
    if (!e || !DecodeArticle(e->bytes, doc, error)) throw CompileError(m.origin, "no article " + article + " to preview " + error);
    // Pages count from 1, so this must precede the pages[page - 1] lookup below.
    if (page < 1 || page > int(doc.pages.size()))
      throw CompileError(m.origin, article + " has pages 1 to " + std::to_string(doc.pages.size()));
    Title(s, big, doc.title, kArticleTitleBandRight);
    // A one-page article gets PREW0 and NEXT0; a middle page gets PREW1 and NEXT1.
    Block(s, m, page > 1 ? "PREW1.GFX" : "PREW0.GFX", 15, 13);
    Block(s, m, page < int(doc.pages.size()) ? "NEXT1.GFX" : "NEXT0.GFX", 716, 13);
    const ArticlePage& p = doc.pages[size_t(page - 1)];
    IndexedPicture pic;
    const auto* picBytes = p.picture ? Bytes(m, p.pictureName) : nullptr;
    if (picBytes && DecodePcx(*picBytes, pic, error)) {
      // Done only once the picture has decoded. Text over the blackened entries 0 to 20 lands on
      // 23 to 43, which keep their background colours.
      for (int i = 0; i <= 20; ++i) s.dac[size_t(i)] = {0, 0, 0};
      for (int i = 0; i <= 125; ++i)
        s.dac[size_t(i + 125)] = {Dac6(pic.palette[size_t(i)][0]), Dac6(pic.palette[size_t(i)][1]), Dac6(pic.palette[size_t(i)][2])};
      for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
          s.Put(p.x + kPictureXShift + x, p.y + y, uint8_t(pic.pixels[size_t(y * pic.width + x)] + 125));
    }
    // Runs after the picture so that ink is added on top of it. The page text goes to Glyph as
    // stored, without the GlyphOf step that titles and menu text take.
    for (int a = 0; a < kPageLines; ++a)
      for (int c = 0; c < kPageColumns; ++c)
        Glyph(s, system, CellX(c + 1, f.cellWidth), CellY(a + 1, f.cellHeight), p.text[size_t(a * kPageColumns + c)]);
  }
  std::vector<Rgb> palette;
  // Scales 0..63 to 0..255 with rounding: 63 gives 255, 32 gives (8160 + 31) / 63 = 130.
  for (const Rgb& c : s.dac)
    palette.push_back({uint8_t((c[0] * 255 + 31) / 63), uint8_t((c[1] * 255 + 31) / 63), uint8_t((c[2] * 255 + 31) / 63)});
  return WriteIndexedPng(kScreenWidth, kScreenHeight, s.pixels, palette);
}

}  // namespace tools::make
