// Font sources as Debian ships them: gzip-compressed files (zlib) and PCF fonts (FreeType).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "tools/klt-make/bitmap_font.h"

namespace tools::make {

namespace {

// A font source is small; more than this once unpacked is no font.
constexpr size_t kMaxUnpacked = size_t(64) << 20;

// Inflates the whole input into one string, a 64 KiB buffer at a time. Only a stream that zlib
// reports as finished is returned; a bad header, damaged data, an early end or too much output all
// leave the loop with another status and throw.
std::string Gunzip(std::string_view packed, const std::string& file) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw CompileError({file, 0}, "cannot unpack: zlib failed to start");
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  int status = Z_OK;
  // Input cut short gives Z_OK while there is still progress, then Z_BUF_ERROR, which ends the
  // loop. Empty input gives Z_BUF_ERROR on the first call.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    // The borrowed status only stops the loop; the message below is chosen by the size of `out`.
    // The test follows the append, so `out` can pass the limit by at most one buffer.
    if (out.size() > kMaxUnpacked) status = Z_MEM_ERROR;
    if (status == Z_BUF_ERROR && z.avail_in == 0) status = Z_DATA_ERROR;  // cut short
  }
  // Comes before the throw, so that a rejected file releases zlib's state too.
  inflateEnd(&z);
  if (status != Z_STREAM_END)
    throw CompileError({file, 0}, out.size() > kMaxUnpacked ? "unpacks to more than 64 MiB: no font"
                                                           : "not a gzip file, or one cut short");
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Signed and unsigned properties sit in different members of the union, so the type decides which
// one is read. A missing property or one holding text gives the fallback.
int BdfInteger(FT_Face face, const char* name, int fallback) {
  BDF_PropertyRec p;
  if (FT_Get_BDF_Property(face, name, &p) != 0) return fallback;
  if (p.type == BDF_PROPERTY_TYPE_INTEGER) return int(p.u.integer);
  if (p.type == BDF_PROPERTY_TYPE_CARDINAL) return int(p.u.cardinal);
  return fallback;
}

}  // namespace

BitmapFont ParsePcf(std::string_view bytes, const std::string& file) {
  auto fail = [&](const std::string& m) { return CompileError({file, 0}, m); };
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw fail("FreeType failed to start");
  // Releases the face before its library, on a normal return and on each throw below.
  struct Done {
    FT_Library l;
    FT_Face f = nullptr;
    ~Done() {
      if (f) FT_Done_Face(f);
      FT_Done_FreeType(l);
    }
  } done{library};
  // FreeType reads from the caller's buffer without copying it, so `bytes` must stay alive until
  // `done` is destroyed.
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &done.f) != 0)
    throw fail("not a font FreeType reads");
  FT_Face face = done.f;
  if (!FT_HAS_FIXED_SIZES(face) || FT_IS_SCALABLE(face)) throw fail("not a bitmap font");
  if (FT_Select_Size(face, 0) != 0) throw fail("the font has no usable bitmap size");
  const char* encoding = nullptr;
  const char* registry = nullptr;
  std::string reg, enc;
  if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0) {
    reg = registry ? registry : "";
    enc = encoding ? encoding : "";
    for (char& c : reg) c = char(std::toupper(uint8_t(c)));
  }
  BitmapFont font;
  font.name = face->family_name ? face->family_name : "";
  // FreeType's metrics count 64ths of a pixel: 896 >> 6 is 14. Its descender is negative below the
  // baseline, so it is negated first: -256 becomes a descent of 4.
  font.ascent = BdfInteger(face, "FONT_ASCENT", int(face->size->metrics.ascender >> 6));
  font.descent = BdfInteger(face, "FONT_DESCENT", int(-face->size->metrics.descender >> 6));
  if (std::abs(font.ascent) > 1024 || std::abs(font.descent) > 1024) throw fail("the font's ascent and descent are out of all proportion");
  // The codes of the font's own encoding: FreeType gives PCF fonts of every registry a
  // charmap of their codes (Unicode for ISO10646 and ISO8859-1).
  if (face->num_charmaps > 0 && !face->charmap) FT_Set_Charmap(face, face->charmaps[0]);
  FT_UInt index = 0;
  // Glyph index 0 marks the end of the charmap, and an empty charmap gives it at once.
  for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
    if (code > 0x10FFFF) continue;
    auto ch = CharacterOfCode(reg, enc, int(code));
    // The first glyph that reaches a character is kept; later codes for the same character are
    // passed over.
    if (!ch || font.byChar.count(*ch)) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) continue;
    const FT_Bitmap& bm = slot->bitmap;
    // An oversized glyph rejects the whole font, while one with a far-off offset is just left out
    // further down.
    if (bm.width > 256 || bm.rows > 256) throw fail("a glyph of " + std::to_string(bm.width) + " x " + std::to_string(bm.rows));
    BitmapGlyph g;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.xOffset = slot->bitmap_left;
    // FreeType measures from the baseline up to the top row, BitmapGlyph to the bottom edge: a top
    // of 14 with 18 rows gives -4.
    g.yOffset = slot->bitmap_top - int(bm.rows);
    g.advance = int(slot->advance.x >> 6);
    if (std::abs(g.xOffset) > 1024 || std::abs(g.yOffset) > 1024) continue;
    g.bits.assign(size_t(g.width) * size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
      // Rows are `pitch` bytes apart, which may be more than the width needs. The leftmost pixel
      // is the highest bit: x = 10 is bit 5 of byte 1.
      const unsigned char* row = bm.buffer + long(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) g.bits[size_t(y * g.width + x)] = uint8_t((row[x / 8] >> (7 - x % 8)) & 1);
    }
    font.byChar.emplace(*ch, std::move(g));
  }
  return font;
}

// The name alone picks the parser, in any letter case: "A.PCF.GZ" is unpacked, loses its last
// three characters and goes to ParsePcf. Names with no known ending are read as BDF. Errors carry
// the full name as given.
BitmapFont ParseFontFile(std::string_view bytes, const std::string& file) {
  std::string name = Lower(file);
  // Declared outside the branch because `bytes` becomes a view into it and is still read by the
  // parsers below.
  std::string unpacked;
  if (EndsWith(name, ".gz")) {
    unpacked = Gunzip(bytes, file);
    bytes = unpacked;
    name.resize(name.size() - 3);
  }
  if (EndsWith(name, ".psf")) return ParsePsf(bytes, file);
  if (EndsWith(name, ".pcf")) return ParsePcf(bytes, file);
  return ParseBdf(bytes, file);
}

}  // namespace tools::make
