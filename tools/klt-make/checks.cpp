// What the reader would show or play wrongly, checked on the compiled entries.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "reader/text/glyph_table.h"
#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/charset.h"
#include "tools/klt-make/library_file.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/module.h"
#include "tools/klt-make/picture.h"
#include "tools/klt-make/text_lines.h"

namespace tools::make {

namespace {

// Starts with a semicolon because it is appended to the end of a finding about the background.
constexpr const char* kPaletteHint =
    "; klt-make palette PICTURE.png -o BACKGROUND.png gives an RGB picture a palette with readable text colours";

// Entries the reader itself loads by name.
constexpr const char* kRequired[] = {"SYSTEM.FNT", "BIG.FNT",   "KLT.PCX",   "MENU.MNU",   "KLT.001",    "KLT.002",
                                     "KLT.003",    "FEL0.GFX",  "FEL1.GFX",  "LE0.GFX",    "LE1.GFX",    "KI0.GFX",
                                     "KI1.GFX",    "RADIO0.GFX", "RADIO1.GFX", "PREW0.GFX", "PREW1.GFX", "NEXT0.GFX",
                                     "NEXT1.GFX"};

// The prefix is the button's entry name without its state digit and ".GFX"; x and y are the top
// left corner on the screen.
struct ButtonPlace {
  const char* prefix;
  int x, y;
};
constexpr ButtonPlace kButtonPlaces[] = {{"FEL", 32, 544},   {"LE", 118, 544},  {"KI", 216, 544},
                                         {"RADIO", 326, 569}, {"PREW", 15, 13}, {"NEXT", 716, 13}};

// Collects findings over one magazine, which it refers to without copying, so the magazine must
// outlive it. An object serves for one Run: that moves out_ away, while reported_ and
// checkedPictures_ keep what they have seen.
class Checker {
 public:
  explicit Checker(const Magazine& m) : m_(m) {}

  Findings Run() {
    for (const char* name : kRequired)
      if (!m_.Find(name))
        Note(m_.origin, std::string("the library has no ") + name + ", which the reader loads at start-up" + MissingHint(name));
    // Both fonts are looked up before any entry is checked, because the menu, article and
    // background checks measure with them. A null pointer turns the dependent checks off.
    system_ = Bytes("SYSTEM.FNT");
    big_ = Bytes("BIG.FNT");
    CheckFonts();
    for (const auto& e : m_.entries) {
      switch (e.kind) {
        case EntryKind::kMenu: CheckMenu(e); break;
        case EntryKind::kArticle: CheckArticle(e); break;
        case EntryKind::kModule: {
          ModuleReport r = CheckModule(e.bytes, At(e));
          // A fatal fault goes in ahead of the module's other findings, which are still reported.
          if (!r.fatal.empty()) Note(At(e), r.fatal + ": the reader cannot load it and ends");
          out_.insert(out_.end(), r.findings.begin(), r.findings.end());
          break;
        }
        case EntryKind::kButton: CheckButton(e); break;
        case EntryKind::kBackground: CheckBackground(e); break;
        default: break;
      }
    }
    return std::move(out_);
  }

 private:
  void Note(const SourcePos& where, const std::string& message) { out_.push_back({where, message}); }

  // What a missing entry does, and how to add it.
  static std::string MissingHint(const std::string& name) {
    std::string add = ": add a line for it to magazine.txt (klt-make init DIR writes a magazine that has them all)";
    // The prefix covers the three music entries of kRequired, KLT.001 to KLT.003.
    if (StartsWith(name, "KLT.00")) return " (without it the reader ends with exit code 1 when that music plays)" + add;
    if (name == "KI0.GFX") return " (without it the reader cannot be left)" + add;
    return add;
  }

  SourcePos At(const MagazineEntry& e) const { return e.source.empty() ? e.where : SourcePos{e.where.file, e.where.line}; }

  // Gives null for a missing entry and also for one under 54 bytes. Otherwise the pointer leads
  // into the magazine's own entry.
  const std::vector<uint8_t>* Bytes(const char* name) const {
    const MagazineEntry* e = m_.Find(name);
    return e && e->bytes.size() >= 54 ? &e->bytes : nullptr;
  }

  // Looks at the record size and cell limits of the font entries first, then at whether the page
  // font and the title font fit the reader's screen layout.
  void CheckFonts() {
    for (const auto& e : m_.entries) {
      if (e.kind != EntryKind::kFont) continue;
      if (e.bytes.size() != kFontRecordBytes)
        Note(At(e), "a font record of " + std::to_string(e.bytes.size()) + " bytes; the reader reads 26454");
      FontMetrics f = MetricsOf(e.bytes);
      if (f.cellWidth < 1 || f.cellWidth > 41 || f.cellHeight < 1 || f.cellHeight > 48)
        Note(At(e), "a cell of " + std::to_string(f.cellWidth) + " x " + std::to_string(f.cellHeight) + "; the reader draws 1..41 x 1..48");
    }
    if (system_) {
      FontMetrics f = MetricsOf(*system_);
      // The dereference relies on system_, which is non-null only when Find has found this entry.
      const MagazineEntry& e = *m_.Find("SYSTEM.FNT");
      // The column after the last one would start where the last cell ends, so this is the
      // exclusive right edge of the text. An edge equal to the screen width still fits; the line
      // check below works the same way.
      if (CellX(kPageColumns + 1, f.cellWidth) > kScreenWidth)
        Note(At(e), "page text with cells " + std::to_string(f.cellWidth) +
                        " wide runs past the right edge of the screen: use a font at most 12 wide");
      if (CellY(kPageLines + 1, f.cellHeight) > kButtonsTop)
        Note(At(e), "page text with cells " + std::to_string(f.cellHeight) +
                        " high reaches the buttons at y 529: use a font at most 18 high");
    }
    if (big_) {
      FontMetrics f = MetricsOf(*big_);
      // The band's bottom row is inclusive, hence the + 1. With the band at y 15 to 46, a cell 32
      // high ends at 15 + 32 = 47 and passes, and one 33 high does not.
      if (kTitleY + f.cellHeight > kTitleBandBottom + 1)
        Note(At(*m_.Find("BIG.FNT")), "titles with cells " + std::to_string(f.cellHeight) +
                                          " high reach below the title band (y 15 to 46) and are not cleared: use a font "
                                          "at most 32 high");
    }
  }

  // A glyph used but without ink in the font (spaces aside), once per font and glyph.
  void Glyph(const std::vector<uint8_t>* font, const char* fontName, uint8_t glyph, const SourcePos& where) {
    // Comes before the lookup in kGlyphUnicode, which such an index would overrun. These findings
    // are not merged, so each use of a bad index is reported.
    if (glyph >= kGlyphs) {
      Note(where, "glyph index " + std::to_string(glyph) + " is above 109, the last glyph");
      return;
    }
    if (!font || kGlyphUnicode[glyph] == U' ') return;
    // The pair is recorded before the ink test, so a glyph is tested once per font and a finding
    // points to its first use in the order of the entries.
    if (!reported_.insert({fontName, glyph}).second) return;
    if (!GlyphHasInk(*font, glyph))
      Note(where, std::string(fontName) + " has no glyph for '" + EncodeUtf8(kGlyphUnicode[glyph]) + "' (glyph " +
                      std::to_string(glyph) + "): it shows blank; use a font that has it");
  }

  // bandRight is exclusive. Menus and articles have different right limits, and article turns on
  // the extra test for titles that fit their own band but run past the menu's.
  void Title(const std::vector<uint8_t>& title, int bandRight, const SourcePos& where, bool article) {
    for (uint8_t c : title) Glyph(big_, "BIG.FNT", reader::GlyphOf(c), where);
    if (!big_ || title.empty()) return;
    // The last column of a cell is the gap, so the last column that can hold ink is first + l * w
    // - 2. Ten characters 16 wide starting at x 320 fill 320 to 479 and ink at most up to 478.
    int w = MetricsOf(*big_).cellWidth, l = int(title.size());
    int first = TitleFirstX(w, l), last = first + l * w - 2;
    if (first < kTitleBandLeft || last >= bandRight)
      Note(where, "the title is " + std::to_string(l * w) + " pixels wide and reaches x " + std::to_string(first) + " to " +
                      std::to_string(last) + ", outside its band (" + std::to_string(kTitleBandLeft) + " to " +
                      std::to_string(bandRight - 1) + "): shorten it");
    else if (article && last >= kMenuTitleBandRight)
      Note(where, "the title reaches x " + std::to_string(last) +
                      ": the part past x 599 stays on the menu screen after the article closes; shorten it");
  }

  // Uses the parsed document when the entry has one, with a source position for the title and each
  // menu entry. Otherwise it decodes the stored bytes, and the findings point to the entry as a
  // whole.
  void CheckMenu(const MagazineEntry& e) {
    MenuDocument doc;
    std::string error;
    if (e.menu) doc = *e.menu;
    else if (!DecodeMenu(e.bytes, doc, error)) return Note(At(e), error);
    Title(doc.title, kMenuTitleBandRight, e.menu ? doc.titleWhere : At(e), false);
    for (const auto& page : doc.pages) {
      for (const MenuEntry& entry : page) {
        SourcePos where = e.menu ? entry.where : At(e);
        for (uint8_t c : entry.text) Glyph(system_, "SYSTEM.FNT", reader::GlyphOf(c), where);
        // An entry that is no link may have any target. An empty target of a link is looked up
        // like the others and gets its own wording.
        if (entry.link && !m_.Find(entry.target))
          Note(where, "the entry opens " + (entry.target.empty() ? std::string("an empty name") : entry.target) +
                          ", which the library does not hold: add that article to magazine.txt or correct the name");
      }
    }
  }

  void CheckArticle(const MagazineEntry& e) {
    ArticleDocument doc;
    std::string error;
    if (e.article) doc = *e.article;
    else if (!DecodeArticle(e.bytes, doc, error)) return Note(At(e), error);
    Title(doc.title, kArticleTitleBandRight, e.article ? doc.titleWhere : At(e), true);
    // The zero-sized default is never measured with, because the loop below moves on before using
    // f when there is no system font.
    FontMetrics f = system_ ? MetricsOf(*system_) : FontMetrics{};
    for (size_t k = 0; k < doc.pages.size(); ++k) {
      const ArticlePage& p = doc.pages[k];
      std::string page = "page " + std::to_string(k + 1);
      // Takes a 0-based line. A decoded article has no source lines, and a line of a parsed one
      // may lack a file; both fall back to the entry's position.
      auto lineAt = [&](int a) {
        if (e.article && !p.lineWhere[size_t(a)].file.empty()) return p.lineWhere[size_t(a)];
        return At(e);
      };
      // The page text is a row-major grid of glyph indices, so line a, column c is at a *
      // kPageColumns + c.
      for (int a = 0; a < kPageLines; ++a)
        for (int c = 0; c < kPageColumns; ++c) Glyph(system_, "SYSTEM.FNT", p.text[size_t(a * kPageColumns + c)], lineAt(a));
      if (!p.picture) continue;
      SourcePos pw = e.article && !p.pictureWhere.file.empty() ? p.pictureWhere : At(e);
      // Done before the font test, so a picture is still checked in a library without a usable
      // SYSTEM.FNT.
      CheckPagePicture(p, page, pw);
      if (!system_) continue;
      Rect r = PictureRect(p.x, p.y);
      // Only cells that meet the picture, and only the rows and columns a record holds: a
      // corrupt record's cell of up to 255 x 255 would otherwise take minutes per page.
      int rows = std::min(f.cellHeight, kFontRows), columns = std::min(f.cellWidth - 1, kFontColumns);
      for (int a = 0; a < kPageLines; ++a) {
        // CellX and CellY count from 1, while the loops count from 0.
        int y = CellY(a + 1, f.cellHeight);
        bool under = false;
        // The flag stands in the condition of all three inner loops, so the first covered pixel
        // ends the search and a line yields at most one finding.
        for (int c = 0; c < kPageColumns && !under; ++c) {
          uint8_t g = p.text[size_t(a * kPageColumns + c)];
          int x = CellX(c + 1, f.cellWidth);
          // The rectangle test avoids reading ink for cells away from the picture. Overlap alone
          // is no fault: an inked pixel has to lie inside it, so blanks under a picture are
          // allowed.
          if (!r.Overlaps({x, y, x + columns, y + rows})) continue;
          for (int row = 0; row < rows && !under; ++row)
            for (int col = 0; col < columns && !under; ++col)
              under = RecordInk(*system_, g, row, col) && r.Contains(x + col, y + row);
        }
        if (under)
          Note(lineAt(a), page + ", line " + std::to_string(a + 1) + ": text under the picture " + p.pictureName +
                              " (the reader erases it wrongly when the page is left): move the picture with at=X,Y "
                              "or the text");
      }
    }
  }

  // Scale, position and presence are checked for each page that shows the picture, its contents
  // once per name. A missing picture returns before its name is recorded, so each page that uses
  // it gets a finding.
  void CheckPagePicture(const ArticlePage& p, const std::string& page, const SourcePos& where) {
    if (p.scale != 1) Note(where, page + ": picture scale " + std::to_string(p.scale) + "; the reader shows scale 1 only");
    // The rectangle depends on the position alone, so a small picture near the edge is judged like
    // a full-sized one. Its right and bottom edges are exclusive: x2 equal to the screen width is
    // still inside.
    Rect r = PictureRect(p.x, p.y);
    if (r.x2 > kScreenWidth || r.y2 > kScreenHeight)
      Note(where, page + ": the picture's rectangle (" + std::to_string(r.x1) + "," + std::to_string(r.y1) + ")-(" +
                      std::to_string(r.x2) + "," + std::to_string(r.y2) + ") leaves the screen: move it with at=X,Y");
    const MagazineEntry* pic = m_.Find(p.pictureName);
    if (!pic)
      return Note(where, page + ": the picture " + p.pictureName + " is not in the library: add 'picture " + p.pictureName +
                             " FILE.png' to magazine.txt");
    if (!checkedPictures_.insert(p.pictureName).second) return;
    IndexedPicture decoded;
    std::string error;
    if (!DecodePcx(pic->bytes, decoded, error)) return Note(At(*pic), p.pictureName + ": " + error);
    if (decoded.width > kPictureWidth || decoded.height > kPictureHeight)
      Note(At(*pic), p.pictureName + " is " + std::to_string(decoded.width) + " x " + std::to_string(decoded.height) +
                         "; a page picture is at most 320 x 200 (only that much is saved and put back): scale or crop it");
    // The highest colour a pixel uses counts, not the size of the palette. Colour 125 is the last
    // one allowed, as it lands on entry 125 + 125 = 250. There must be at least one pixel for the
    // dereference.
    int top = *std::max_element(decoded.pixels.begin(), decoded.pixels.end());
    if (top >= kPictureColoursMax)
      Note(At(*pic), p.pictureName + " uses colour " + std::to_string(top) +
                         "; page pictures use colours 0 to 125 (their palette goes to entries 125 to 250): give klt-make "
                         "an RGB PNG and it reduces it to 126 colours");
  }

  void CheckButton(const MagazineEntry& e) {
    // Does not return, so an oversized entry is still decoded and may get further findings.
    if (e.bytes.size() > 65535) Note(At(e), "a GFX entry of " + std::to_string(e.bytes.size()) + " bytes; the reader reads at most 65535");
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    std::string error;
    if (!DecodeBlock(e.bytes, w, h, pixels, error)) return Note(At(e), error);
    for (const auto& place : kButtonPlaces) {
      // Five characters must follow the prefix, a state digit and ".GFX": KI0.GFX has 2 + 5 = 7.
      // The length test keeps a longer name that merely begins with "LE" or "KI" from being
      // measured at that button's place.
      if (!StartsWith(e.name, place.prefix) || e.name.size() != std::string(place.prefix).size() + 5) continue;
      // The far edges are exclusive: NEXT at x 716 may be 84 wide, since 716 + 84 = 800.
      if (place.x + w > kScreenWidth || place.y + h > kScreenHeight)
        Note(At(e), "a " + std::to_string(w) + " x " + std::to_string(h) + " button at (" + std::to_string(place.x) + "," +
                        std::to_string(place.y) + ") leaves the screen: make it smaller (docs/authoring.md gives the sizes)");
      // Stricter than the screen test, which would let a picture at y 569 be 31 high.
      if (std::string(place.prefix) == "RADIO" && h > 20)
        Note(At(e), "the music buttons stand 20 pixels apart; a picture " + std::to_string(h) +
                        " high overlaps the next one: make it at most 20 high");
    }
  }

  void CheckBackground(const MagazineEntry& e) {
    IndexedPicture bg;
    std::string error;
    if (!DecodePcx(e.bytes, bg, error)) return Note(At(e), error);
    // A wrong size does not end the check; the colours are still examined over the part that
    // exists.
    if (bg.width != kScreenWidth || bg.height != kScreenHeight)
      Note(At(e), "the background is " + std::to_string(bg.width) + " x " + std::to_string(bg.height) +
                      "; the screen is 800 x 600: scale or crop it");
    if (!system_) return;
    // Under the text grid every colour shows 23 entries higher where a glyph inks it.
    FontMetrics f = MetricsOf(*system_);
    // The text grid clipped to the picture, because a background of the wrong size may be smaller
    // than the grid and would be read out of bounds. If nothing is left, the loops do not run.
    int x1 = CellX(1, f.cellWidth), x2 = std::min(bg.width, CellX(kPageColumns + 1, f.cellWidth));
    int y1 = CellY(1, f.cellHeight), y2 = std::min(bg.height, CellY(kPageLines + 1, f.cellHeight));
    // A set, so a colour is judged once however many pixels have it, and the messages list colours
    // in ascending order.
    std::set<int> used;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) used.insert(bg.pixels[size_t(y * bg.width + x)]);
    // Weighted brightness in integers. The weights add up to 1000, so the result stays on the
    // scale of Dac6: components 10, 20 and 30 give 18150 / 1000 = 18.
    auto luma = [&](int p) {
      const Rgb& c = bg.palette[size_t(p)];
      return (299 * Dac6(c[0]) + 587 * Dac6(c[1]) + 114 * Dac6(c[2])) / 1000;
    };
    std::string pictureColours, faint;
    for (int p : used) {
      // Colours 102 to 227 land on entries 125 to 250, which belong to the page pictures. They
      // skip the contrast test, because the background's own palette does not tell what those
      // entries will show.
      if (p + 23 >= 125 && p + 23 <= 250) pictureColours += (pictureColours.empty() ? "" : ", ") + std::to_string(p);
      else if (std::abs(luma(p + 23 > 255 ? p + 23 - 256 : p + 23) - luma(p)) < 12)
        faint += (faint.empty() ? "" : ", ") + std::to_string(p);
    }
    if (!pictureColours.empty())
      Note(At(e), "under the text the background uses colours " + pictureColours +
                      ": text over them shows entries of the page pictures' palette" + kPaletteHint);
    if (!faint.empty())
      Note(At(e), "under the text the background uses colours " + faint +
                      " whose text colour (23 higher) is hardly brighter or darker" + kPaletteHint);
  }

  const Magazine& m_;
  Findings out_;
  // Null while the font is missing or too short; otherwise it points into an entry of m_.
  const std::vector<uint8_t>* system_ = nullptr;
  const std::vector<uint8_t>* big_ = nullptr;
  // Font name and glyph index of the glyphs already tested for ink.
  std::set<std::pair<std::string, int>> reported_;
  // Names of the pictures whose contents have been looked at, so one used on several pages is
  // decoded once.
  std::set<std::string> checkedPictures_;
};

}  // namespace

Findings CheckMagazine(const Magazine& magazine) { return Checker(magazine).Run(); }

// Rebuilds a magazine from a compiled library so that CheckMagazine can run on it. No parsed menu
// or article is attached, so the checks decode the bytes. An unreadable library throws
// CompileError.
Magazine MagazineFromLibrary(const std::vector<uint8_t>& file, const std::string& label) {
  std::vector<LibraryEntry> entries;
  std::string error;
  if (!ReadLibrary(file, entries, error)) throw CompileError({label, 0}, error);
  Magazine m;
  m.origin = {label, 0};
  for (auto& le : entries) {
    MagazineEntry e;
    e.name = le.name;
    // There is no source line, so the entry's name is joined to the label and the line is 0; a
    // finding then still tells which entry it is about.
    e.where = {label + ":" + le.name, 0};
    // The bytes are moved, so the tests on content below must read e.bytes, not le.bytes.
    e.bytes = std::move(le.bytes);
    // Taken from the first dot and including it, or empty without a dot. A name with two dots
    // therefore matches none of the extensions below.
    std::string ext = e.name.find('.') == std::string::npos ? "" : e.name.substr(e.name.find('.'));
    // True for a dot and three digits, such as ".001". The size test also guards begin() + 1
    // against an empty extension.
    bool digits = ext.size() == 4 && std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The order matters: KLT.PCX must be caught before the general .PCX case, and names are tried
    // before content. A module is known by a numeric extension or by the "M.K." mark of MOD files
    // at byte 1080. An article must have exactly 32 bytes plus the page count in byte 31 times
    // kArticlePageBytes. An entry that fits nothing keeps its initial kind.
    if (ext == ".FNT") e.kind = EntryKind::kFont;
    else if (e.name == "KLT.PCX") e.kind = EntryKind::kBackground;
    else if (ext == ".PCX") e.kind = EntryKind::kPicture;
    else if (ext == ".GFX") e.kind = EntryKind::kButton;
    else if (e.name == "MENU.MNU") e.kind = EntryKind::kMenu;
    else if (digits || (e.bytes.size() >= 1084 && std::string(e.bytes.begin() + 1080, e.bytes.begin() + 1084) == "M.K."))
      e.kind = EntryKind::kModule;
    else if (e.bytes.size() >= 32 && e.bytes[31] >= 1 && e.bytes.size() == 32 + size_t(e.bytes[31]) * kArticlePageBytes)
      e.kind = EntryKind::kArticle;
    m.entries.push_back(std::move(e));
  }
  return m;
}

}  // namespace tools::make
