// BDF fonts: reading (Unicode, ISO 8859-1 and -2 encodings) and writing.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/text_lines.h"

namespace tools::make {

namespace {

// Reads a BDF font into a BitmapFont and writes one out again. ParseBdf goes through the lines
// once: it takes the font's properties, and for each STARTCHAR an inner loop reads on to ENDCHAR.
// A finished glyph is filed by record index if its name gives one, otherwise by the character that
// CharacterOfCode finds for its encoding. That lookup uses the character set read so far, so the
// charset properties must come before the glyphs. WriteBdf writes both kinds of glyph in a form
// that ParseBdf files the same way.
constexpr char16_t kLatin2High[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Takes off the outer quotes only if both are there, then halves doubled ones: "A ""B""" becomes A
// "B".
std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    out += v[i];
    if (v[i] == '"' && i + 1 < v.size() && v[i + 1] == '"') ++i;  // "" is one quote
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

// glyphNN names a record glyph directly.
std::optional<int> GlyphIndexName(std::string_view name) {
  // Accepts one to three digits up to 109, so glyph7 and glyph007 both give 7. Another name, such
  // as glyph110, is no error: the glyph is then filed by its encoding.
  if (name.substr(0, 5) != "glyph" || name.size() < 6 || name.size() > 8) return std::nullopt;
  int v = 0;
  for (char c : name.substr(5)) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > 109) return std::nullopt;
  return v;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Expects the registry in capitals, as ParseBdf passes it. ISO 8859-1 codes equal their Unicode
// numbers and pass through unchanged, as do codes of a registry other than ISO8859.
std::optional<char32_t> CharacterOfCode(const std::string& registry, const std::string& encoding, int code) {
  if (code < 0) return std::nullopt;
  // The table starts at 0xA0: code 0xA1 takes entry 1, U+0104. Lower codes fall through and stay
  // as they are.
  if (registry == "ISO8859" && encoding == "2" && code >= 0xA0 && code <= 0xFF) return kLatin2High[code - 0xA0];
  if (registry == "ISO8859" && encoding != "1" && encoding != "2" && code >= 0x80)
    return std::nullopt;  // another 8-bit code page: only its ASCII half is known
  return char32_t(code);
}

BitmapFont ParseBdf(std::string_view text, const std::string& file) {
  BitmapFont font;
  TextLines lines(text);
  // Returns the error instead of throwing it, so that each caller shows its own throw.
  auto fail = [&](int line, const std::string& msg) -> CompileError { return CompileError({file, line}, msg); };
  // The index counts words of the line, with the keyword as word 0. Words with anything after the
  // digits are refused.
  auto number = [&](const std::vector<std::string>& t, size_t i, int line) {
    if (i >= t.size()) throw fail(line, t[0] + " needs more numbers");
    try {
      size_t used = 0;
      int v = std::stoi(t[i], &used);
      if (used != t[i].size()) throw std::invalid_argument("");
      return v;
    } catch (const std::exception&) {
      throw fail(line, "'" + t[i] + "' is not a number");
    }
  };

  std::string registry, encodingName, familyName, fontName;
  int boxHeight = -1, boxYOffset = 0;
  bool started = false, ended = false, haveAscent = false, haveDescent = false;
  std::string line;
  int lineNo = 0;
  while (lines.Next(line, lineNo)) {
    auto t = SplitWords(line);
    if (t.empty()) continue;
    const std::string& key = t[0];
    if (!started) {
      // Not even a COMMENT may stand before STARTFONT; only blank lines are skipped.
      if (key != "STARTFONT") throw fail(lineNo, "not a BDF font: it must begin with STARTFONT");
      started = true;
      continue;
    }
    if (key == "COMMENT") continue;
    if (key == "FONT") {
      fontName = line.size() > 5 ? Trim(line.substr(5)) : "";
    } else if (key == "FONTBOUNDINGBOX") {
      boxHeight = number(t, 2, lineNo);
      boxYOffset = number(t, 4, lineNo);
    } else if (key == "FONT_ASCENT") {
      font.ascent = number(t, 1, lineNo);
      haveAscent = true;
    } else if (key == "FONT_DESCENT") {
      font.descent = number(t, 1, lineNo);
      haveDescent = true;
    } else if (key == "CHARSET_REGISTRY" && t.size() > 1) {
      // Cut from the whole line after the 16 letters of the keyword, not taken from the split
      // words, so that spaces inside the quotes survive.
      registry = Upper(Unquote(Trim(line.substr(16))));
    } else if (key == "CHARSET_ENCODING" && t.size() > 1) {
      encodingName = Unquote(Trim(line.substr(16)));
    } else if (key == "FAMILY_NAME" && t.size() > 1) {
      familyName = Unquote(Trim(line.substr(11)));
    } else if (key == "STARTCHAR") {
      std::string name = t.size() > 1 ? t[1] : "";
      int startLine = lineNo;
      int encoding = -1;
      BitmapGlyph g;
      g.line = startLine;
      bool haveBox = false, haveWidth = false, haveBitmap = false;
      // Reads from the same line source as the outer loop, which goes on after ENDCHAR. Keywords
      // not named here, such as SWIDTH, are skipped.
      while (true) {
        if (!lines.Next(line, lineNo)) throw fail(startLine, "glyph '" + name + "' has no ENDCHAR");
        auto c = SplitWords(line);
        if (c.empty()) continue;
        if (c[0] == "ENCODING") {
          encoding = number(c, 1, lineNo);
        } else if (c[0] == "DWIDTH") {
          g.advance = number(c, 1, lineNo);
          haveWidth = true;
        } else if (c[0] == "BBX") {
          // The bitmap's rows were read for the box before; a new one would not fit them.
          if (haveBitmap) throw fail(lineNo, "glyph '" + name + "' has BBX after BITMAP: give BBX first");
          g.width = number(c, 1, lineNo);
          g.height = number(c, 2, lineNo);
          g.xOffset = number(c, 3, lineNo);
          g.yOffset = number(c, 4, lineNo);
          // Checked before the bitmap is allocated: width times height stays at 65536 or less.
          if (g.width < 0 || g.height < 0 || g.width > 256 || g.height > 256)
            throw fail(lineNo, "glyph '" + name + "' has a bitmap of " + c[1] + " x " + c[2]);
          if (std::abs(g.xOffset) > 1024 || std::abs(g.yOffset) > 1024)
            throw fail(lineNo, "glyph '" + name + "' is placed " + c[3] + ", " + c[4] + " from its origin");
          haveBox = true;
        } else if (c[0] == "BITMAP") {
          if (!haveBox) throw fail(lineNo, "glyph '" + name + "' has BITMAP before BBX");
          if (haveBitmap) throw fail(lineNo, "glyph '" + name + "' has a second BITMAP");
          haveBitmap = true;
          // One byte per pixel, row after row, each 0 or 1.
          g.bits.assign(size_t(g.width * g.height), 0);
          // Rows are padded to whole bytes: a width of 9 needs 2 bytes, so 4 hex digits. Longer
          // rows are accepted and the rest is ignored.
          size_t rowBytes = size_t((g.width + 7) / 8);
          for (int r = 0; r < g.height; ++r) {
            if (!lines.Next(line, lineNo)) throw fail(startLine, "glyph '" + name + "' ends inside its bitmap");
            std::string hex = Trim(line);
            if (hex.size() < rowBytes * 2) throw fail(lineNo, "bitmap row '" + hex + "' is too short for the BBX width");
            for (int x = 0; x < g.width; ++x) {
              int v = HexValue(hex[size_t(x / 4)]);
              if (v < 0) throw fail(lineNo, "bitmap row '" + hex + "' is not hexadecimal");
              // Each digit holds four pixels, the leftmost in its highest bit: x = 5 reads digit 1
              // and shifts it right by 2.
              g.bits[size_t(r * g.width + x)] = uint8_t((v >> (3 - x % 4)) & 1);
            }
          }
        } else if (c[0] == "ENDCHAR") {
          break;
        }
      }
      // Without DWIDTH the glyph advances by the width of its bitmap.
      if (!haveWidth) g.advance = g.width;
      // A glyph without BITMAP becomes blank, with bits still matching its box.
      if (g.bits.empty()) g.bits.assign(size_t(g.width * g.height), 0);
      if (auto index = GlyphIndexName(name)) {
        // An index name wins over ENCODING. emplace keeps the first glyph when an index or a
        // character comes twice.
        font.byIndex.emplace(*index, std::move(g));
        continue;
      }
      // A negative encoding means the glyph has no character, so it is left out.
      if (encoding < 0) continue;
      if (auto ch = CharacterOfCode(registry, encodingName, encoding)) font.byChar.emplace(*ch, std::move(g));
    } else if (key == "ENDFONT") {
      ended = true;
      break;
    }
  }
  if (!started) throw fail(0, "empty file: not a BDF font");
  if (std::abs(font.ascent) > 1024 || std::abs(font.descent) > 1024 || std::abs(boxHeight) > 1024 || std::abs(boxYOffset) > 1024)
    throw fail(0, "the font's ascent and descent are out of all proportion");
  if (!ended) throw fail(lineNo, "the font has no ENDFONT");
  // If either value is missing both come from the bounding box, and a single given one is
  // replaced. A box of height 16 with y offset -4 gives descent 4 and ascent 12.
  if (!haveAscent || !haveDescent) {
    if (boxHeight < 0) throw fail(0, "the font gives neither FONT_ASCENT/FONT_DESCENT nor FONTBOUNDINGBOX");
    font.descent = -boxYOffset;
    font.ascent = boxHeight + boxYOffset;
  }
  font.name = !familyName.empty() ? familyName : fontName;
  return font;
}

std::string WriteBdf(const BitmapFont& font) {
  std::ostringstream out;
  // Starts at 1, so a font without glyphs still gets a box of some width.
  int maxWidth = 1;
  for (const auto& [c, g] : font.byChar) maxWidth = std::max(maxWidth, g.advance);
  for (const auto& [i, g] : font.byIndex) maxWidth = std::max(maxWidth, g.advance);
  int height = font.ascent + font.descent;
  std::string name = font.name;
  for (char& c : name)
    if (c == '"') c = '\'';
  out << "STARTFONT 2.1\n";
  out << "COMMENT Written by klt-make export: one glyph for each glyph of the reader's font record.\n";
  out << "FONT -klt-" << (name.empty() ? "font" : name) << "-medium-r-normal--" << height << "-" << height * 10
      << "-72-72-c-" << maxWidth * 10 << "-iso10646-1\n";
  out << "SIZE " << height << " 72 72\n";
  out << "FONTBOUNDINGBOX " << maxWidth << " " << height << " 0 " << -font.descent << "\n";
  // The count must match the property lines below it; change both together.
  out << "STARTPROPERTIES 5\n";
  out << "FAMILY_NAME \"" << name << "\"\n";
  out << "FONT_ASCENT " << font.ascent << "\nFONT_DESCENT " << font.descent << "\n";
  // With this registry CharacterOfCode takes the codes as Unicode, which is what the keys of
  // byChar are.
  out << "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n";
  out << "ENDPROPERTIES\n";
  out << "CHARS " << font.byChar.size() + font.byIndex.size() << "\n";
  auto glyph = [&](const std::string& startName, int encoding, const BitmapGlyph& g) {
    out << "STARTCHAR " << startName << "\nENCODING " << encoding << "\n";
    // SWIDTH is in thousandths of the font size: an advance of 8 at height 16 gives 500. The max
    // keeps a font of height 0 from dividing by zero.
    out << "SWIDTH " << g.advance * 1000 / std::max(1, height) << " 0\nDWIDTH " << g.advance << " 0\n";
    out << "BBX " << g.width << " " << g.height << " " << g.xOffset << " " << g.yOffset << "\nBITMAP\n";
    size_t rowBytes = size_t((g.width + 7) / 8);
    for (int r = 0; r < g.height; ++r) {
      std::vector<uint8_t> row(rowBytes, 0);
      for (int x = 0; x < g.width; ++x)
        if (g.Ink(x, r)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      for (uint8_t b : row) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
        out << buf;
      }
      out << "\n";
    }
    out << "ENDCHAR\n";
  };
  for (const auto& [c, g] : font.byChar) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "uni%04X", unsigned(c));
    glyph(buf, int(c), g);
  }
  // These glyphs have no character, so they get encoding -1, and the name alone brings them back
  // to their index.
  for (const auto& [i, g] : font.byIndex) glyph("glyph" + std::to_string(i), -1, g);
  out << "ENDFONT\n";
  return out.str();
}

}  // namespace tools::make
