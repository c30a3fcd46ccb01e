// Characters of the reader: the Unicode view of the glyph order, substitutions and escapes.
#include "tools/klt-make/charset.h"

#include <cstdio>

#include "common/utf8.h"
#include "reader/text/glyph_table.h"

namespace tools::make {

namespace {

// Characters the glyph order lacks, written as what the reader can show.
struct Substitution {
  char32_t from;
  // UTF-8, possibly several characters long. A character here that itself has no glyph comes out
  // as a space, because AppendChar falls back to kSpaceGlyph.
  const char* to;
};
// Consulted after the direct glyph lookup has failed, so a row for a character that gains a glyph
// of its own stops having an effect.
constexpr Substitution kSubstitutions[] = {
    {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u2032', "'"},  {U'\u00B4', "'"},
    {U'`', "'"},       {U'"', "''"},      {U'\u201C', "''"}, {U'\u201D', "''"}, {U'\u201E', "''"},
    {U'\u00AB', "''"}, {U'\u00BB', "''"}, {U'\u2033', "''"}, {U'\u2010', "-"},  {U'\u2011', "-"},
    {U'\u2012', "-"},  {U'\u2013', "-"},  {U'\u2014', "-"},  {U'\u2212', "-"},  {U'\u2026', "..."},
    {U'\u00D5', "Ő"},  {U'\u00F5', "ő"},  {U'\u00D4', "Ő"},  {U'\u00F4', "ő"},  {U'\u00DB', "Ű"},
    {U'\u00FB', "ű"},  {U'\u00D7', "x"},  {U'\u2022', "*"},  {U'\u00B7', "*"},
};

// Names a character for an error message: '+' gives "'+' (U+002B)", while a control character such
// as a tab gives the bare "U+0009", so the message stays printable.
std::string Describe(char32_t c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
  std::string name = buf;
  if (c >= 0x20 && c != 0x7F) name = "'" + EncodeUtf8(c) + "' (" + name + ")";
  return name;
}

int HexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c >= U'a' && c <= U'f') return int(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return int(c - U'A' + 10);
  return -1;
}

// One source item: a glyph escape, a code escape, or a plain character.
struct Item {
  // The kind decides how to read value: a glyph index below kGlyphs, a character code of one byte,
  // or a Unicode code point.
  enum Kind { kGlyph, kCode, kChar } kind;
  uint32_t value;
};

// Splits text into items, each paired with the 1-based column of its first character. Columns
// count code points, not bytes. On failure, out may already hold the items before the fault, so
// callers must drop it.
bool Tokenise(std::string_view utf8, std::vector<std::pair<Item, size_t>>& out, std::string& error) {
  auto decoded = DecodeUtf8(utf8);
  if (!decoded) {
    error = "text is not valid UTF-8";
    return false;
  }
  const std::u32string& s = *decoded;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t column = i + 1;
    // A bare '~' is never a plain character; it either starts a valid escape or is an error.
    if (s[i] != U'~') {
      out.push_back({{Item::kChar, s[i]}, column});
      continue;
    }
    // The length test comes first because the later ones read up to s[i + 3]. The 'x' must be
    // lower case, the digits may be either: ~x26 gives 2 * 16 + 6 = 38.
    if (i + 3 < s.size() && s[i + 1] == U'x' && HexDigit(s[i + 2]) >= 0 && HexDigit(s[i + 3]) >= 0) {
      out.push_back({{Item::kCode, uint32_t(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3]))}, column});
      // Three here and one from the loop's ++i step over the four characters of the escape.
      i += 3;
      continue;
    }
    // Does no range check of its own, so it may be called only after i + 3 < s.size() holds.
    auto digit = [&](size_t k) { return s[k] >= U'0' && s[k] <= U'9'; };
    if (i + 3 < s.size() && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
      uint32_t g = uint32_t((s[i + 1] - U'0') * 100 + (s[i + 2] - U'0') * 10 + (s[i + 3] - U'0'));
      if (g >= kGlyphs) {
        error = "column " + std::to_string(column) + ": glyph escape ~" + std::to_string(g) +
                " is above 109, the last glyph";
        return false;
      }
      out.push_back({{Item::kGlyph, g}, column});
      i += 3;
      continue;
    }
    error = "column " + std::to_string(column) +
            ": '~' starts an escape: ~NNN (glyph, three digits) or ~xHH (character code)";
    return false;
  }
  return true;
}

// Appends the glyphs of a plain character (after substitution); false when it has none.
bool AppendChar(char32_t c, std::vector<TextUnit>& out) {
  // Tested before the glyph lookup, as this is the one branch that sets noBreak.
  if (c == U'\u00A0' || c == U'\u202F') {
    out.push_back({kSpaceGlyph, true});
    return true;
  }
  if (auto g = GlyphOfUnicode(c)) {
    out.push_back({*g, false});
    return true;
  }
  for (const auto& sub : kSubstitutions) {
    if (sub.from != c) continue;
    std::u32string replacement = DecodeUtf8(sub.to).value_or(U"");
    for (char32_t r : replacement) out.push_back({GlyphOfUnicode(r).value_or(kSpaceGlyph), false});
    return true;
  }
  return false;
}

}  // namespace

std::optional<uint8_t> GlyphOfUnicode(char32_t c) {
  // Searching downwards makes the highest glyph win for a repeated character: "&" gives 93.
  // GlyphsToText relies on this choice to decide which glyphs need an escape.
  for (int g = kGlyphs - 1; g >= 0; --g) {
    if (kGlyphUnicode[size_t(g)] == c) return uint8_t(g);
  }
  return std::nullopt;
}

uint8_t CodeOfGlyph(uint8_t glyph) { return glyph < kGlyphs ? reader::GlyphTable[glyph] : 0; }

std::optional<char32_t> UnicodeOfCode(uint8_t code) {
  for (int g = kGlyphs - 1; g >= 0; --g) {
    if (reader::GlyphTable[size_t(g)] == code) return kGlyphUnicode[size_t(g)];
  }
  return std::nullopt;
}

std::optional<std::vector<TextUnit>> DecodeText(std::string_view utf8, std::string& error) {
  std::vector<std::pair<Item, size_t>> items;
  // The whole text is split before any character is looked up, so a bad escape is reported ahead
  // of an earlier character without a glyph: "+~1" complains about column 2, not about the '+'.
  if (!Tokenise(utf8, items, error)) return std::nullopt;
  std::vector<TextUnit> out;
  for (const auto& [item, column] : items) {
    switch (item.kind) {
      case Item::kGlyph:
        // The cast loses nothing, since Tokenise has refused glyph numbers above 109.
        out.push_back({uint8_t(item.value), false});
        break;
      case Item::kCode:
        out.push_back({reader::GlyphOf(uint8_t(item.value)), false});
        break;
      case Item::kChar:
        if (!AppendChar(item.value, out)) {
          error = "column " + std::to_string(column) + ": the fonts have no glyph for " + Describe(item.value);
          return std::nullopt;
        }
        break;
    }
  }
  return out;
}

std::optional<std::vector<uint8_t>> DecodeCodes(std::string_view utf8, std::string& error) {
  std::vector<std::pair<Item, size_t>> items;
  if (!Tokenise(utf8, items, error)) return std::nullopt;
  std::vector<uint8_t> out;
  for (const auto& [item, column] : items) {
    switch (item.kind) {
      case Item::kGlyph:
        out.push_back(CodeOfGlyph(uint8_t(item.value)));
        break;
      case Item::kCode:
        // The code is kept as written, even when no glyph has it; DecodeText would turn it into a
        // glyph here.
        out.push_back(uint8_t(item.value));
        break;
      case Item::kChar: {
        // Going through glyphs gives codes the same substitutions as page text. The noBreak mark
        // is lost, so a no-break space becomes an ordinary one.
        std::vector<TextUnit> units;
        if (!AppendChar(item.value, units)) {
          error = "column " + std::to_string(column) + ": the fonts have no glyph for " + Describe(item.value);
          return std::nullopt;
        }
        for (const TextUnit& u : units) out.push_back(CodeOfGlyph(u.glyph));
        break;
      }
    }
  }
  return out;
}

std::string GlyphsToText(std::span<const uint8_t> glyphs) {
  std::string out;
  for (uint8_t g : glyphs) {
    // The range test must come first because the others index the table. A '~' is escaped since
    // Tokenise would take it for the start of an escape.
    if (g < kGlyphs && GlyphOfUnicode(kGlyphUnicode[g]) == g && kGlyphUnicode[g] != U'~') {
      out += EncodeUtf8(kGlyphUnicode[g]);
    } else {
      char buf[8];
      // Padded to three digits because Tokenise accepts no fewer: glyph 5 is written ~005.
      std::snprintf(buf, sizeof buf, "~%03u", unsigned(g));
      out += buf;
    }
  }
  return out;
}

std::string CodesToText(std::span<const uint8_t> codes) {
  std::string out;
  for (uint8_t c : codes) {
    if (auto u = UnicodeOfCode(c)) {
      out += EncodeUtf8(*u);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "~x%02X", unsigned(c));
      out += buf;
    }
  }
  return out;
}

std::string KeepTrailingBlanks(std::string text) {
  // Ends as the index of the first trailing blank, so "ab  " stops at 2 and text of nothing but
  // blanks at 0.
  size_t trailing = text.size();
  while (trailing > 0 && text[trailing - 1] == ' ') --trailing;
  std::string out = text.substr(0, trailing);
  for (size_t i = trailing; i < text.size(); ++i) out += "~x20";
  return out;
}

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    auto b = uint8_t(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      // A continuation byte in lead position, or a lead byte of 0xF8 and above.
      return std::nullopt;
    }
    // The last continuation byte must lie inside the text: a lone C3 needs index 1 of a one-byte
    // string and fails.
    if (extra > 0 && i + size_t(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      auto cb = uint8_t(text[i + size_t(k)]);
      if ((cb & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cb & 0x3F);
    }
    // Smallest value allowed for each sequence length, which refuses overlong forms: C0 80 decodes
    // to 0, below 0x80. The surrogate test catches ED A0 80, which decodes to 0xD800.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += size_t(extra) + 1;
  }
  return out;
}

std::string EncodeUtf8(char32_t c) {
  std::string out;
  common::AppendUtf8(out, c);
  return out;
}

}  // namespace tools::make
