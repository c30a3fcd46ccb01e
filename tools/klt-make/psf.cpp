// PSF console fonts (version 1 and 2, with or without a Unicode table), uncompressed.
//
//   PSF1: 36 04 | mode | charsize        glyphs 256 (512 with mode bit 0), 8 wide, charsize rows
//         table (mode bit 1 or 2): per glyph 16-bit codes, FFFE starts a sequence, FFFF ends
//   PSF2: 72 B5 4A 86 | version | headersize | flags | length | charsize | height | width
//         table (flags bit 0): per glyph UTF-8, FE starts a sequence, FF ends
#include <cstring>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/charset.h"

namespace tools::make {

namespace {

// Turns a PSF font into a BitmapFont keyed by character. ParsePsf reads the header of either
// version into one set of variables, with Le32 fetching the PSF2 fields, and checks them before
// any glyph is touched. It then files glyphs in byChar, following the Unicode table if there is
// one and otherwise taking the glyph number as the character. Bad headers and short glyph data
// throw CompileError, while a table that breaks off just ends the mapping.
uint32_t Le32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

BitmapFont ParsePsf(std::string_view bytes, const std::string& file) {
  auto fail = [&](const std::string& msg) { return CompileError({file, 0}, msg); };
  uint32_t count = 0, charSize = 0, height = 0, width = 0;
  size_t glyphsAt = 0;
  bool table = false, psf2 = false;
  if (bytes.size() >= 4 && uint8_t(bytes[0]) == 0x36 && uint8_t(bytes[1]) == 0x04) {
    uint8_t mode = uint8_t(bytes[2]);
    count = (mode & 1) ? 512 : 256;
    // At 8 pixels wide a row is one byte, so the glyph size is also the height.
    charSize = height = uint8_t(bytes[3]);
    width = 8;
    glyphsAt = 4;
    table = (mode & 6) != 0;
  } else if (bytes.size() >= 32 && std::memcmp(bytes.data(), "\x72\xB5\x4A\x86", 4) == 0) {
    psf2 = true;
    // The 32-byte test above covers the Le32 reads, the last of which ends at byte 31.
    glyphsAt = Le32(bytes, 8);
    table = (Le32(bytes, 12) & 1) != 0;
    count = Le32(bytes, 16);
    charSize = Le32(bytes, 20);
    height = Le32(bytes, 24);
    width = Le32(bytes, 28);
  } else {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B)
      throw fail("the PSF font is gzip-compressed: name it .psf.gz");
    throw fail("not a PSF font (no PSF1 or PSF2 magic)");
  }
  if (width == 0 || height == 0 || width > 64 || height > 64 || count == 0 || count > 65536)
    throw fail("the PSF header gives glyphs of " + std::to_string(width) + " x " + std::to_string(height));
  // Rows are padded to whole bytes: 8 pixels take 1 byte, 12 take 2.
  uint32_t rowBytes = (width + 7) / 8;
  // A larger glyph size is accepted; the surplus is skipped because glyphs are located by
  // charSize.
  if (charSize < rowBytes * height) throw fail("the PSF glyph size is smaller than its rows");
  // Testing glyphsAt first keeps the subtraction from going below zero, and the 64-bit product
  // cannot overflow.
  if (glyphsAt > bytes.size() || uint64_t(count) * charSize > bytes.size() - glyphsAt)
    throw fail("the PSF font is shorter than its glyphs");

  BitmapFont font;
  font.name = "PSF " + std::to_string(width) + "x" + std::to_string(height);
  font.ascent = int(height);
  font.descent = 0;
  // Unpacks glyph i to one value per pixel, highest bit leftmost: x = 10 reads byte 1 of the row,
  // shifted right by 5. i must be below count.
  auto glyphAt = [&](uint32_t i) {
    BitmapGlyph g;
    g.width = int(width);
    g.height = int(height);
    g.advance = int(width);
    g.bits.assign(size_t(width * height), 0);
    const char* base = bytes.data() + glyphsAt + size_t(i) * charSize;
    for (uint32_t r = 0; r < height; ++r)
      for (uint32_t x = 0; x < width; ++x)
        g.bits[r * width + x] = (uint8_t(base[r * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
    return g;
  };

  if (!table) {
    // Without a table only the first 128 glyphs are mapped.
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 128); ++i) font.byChar.emplace(char32_t(i), glyphAt(i));
    return font;
  }
  size_t at = glyphsAt + size_t(count) * charSize;
  for (uint32_t i = 0; i < count && at < bytes.size(); ++i) {
    // Once a sequence starts, the rest of this glyph's entry is skipped, since byChar holds single
    // characters only.
    bool inSequence = false;
    while (at < bytes.size()) {
      if (!psf2) {
        // A lone last byte cannot form a code; moving to the end stops both loops.
        if (at + 1 >= bytes.size()) {
          at = bytes.size();
          break;
        }
        // Low byte first: 41 00 is U+0041. When a code appears twice, emplace keeps the earlier
        // glyph.
        uint32_t v = uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8;
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) inSequence = true;
        else if (!inSequence) font.byChar.emplace(char32_t(v), glyphAt(i));
        continue;
      }
      auto b = uint8_t(bytes[at]);
      // FE and FF never occur in UTF-8, so they can be tested before decoding.
      if (b == 0xFF) {
        ++at;
        break;
      }
      if (b == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      // The lead byte gives the length: E2 means 3 bytes. A stray byte counts as 1, so the loop
      // still advances.
      size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
      len = std::min(len, bytes.size() - at);
      auto decoded = DecodeUtf8(bytes.substr(at, len));
      at += len;
      if (!inSequence && decoded && decoded->size() == 1) font.byChar.emplace((*decoded)[0], glyphAt(i));
    }
  }
  return font;
}

}  // namespace tools::make
