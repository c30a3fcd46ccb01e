// Characters of the reader: Unicode to glyph indices and character codes, and back.
//
// Text sources are UTF-8. A character the glyph order holds maps to its glyph; a few common
// typographic characters are substituted (curly quotes, dashes, the ellipsis, Latin-1
// look-alikes of the Hungarian double-acute letters). Two escapes reach anything the format
// can store: "~NNN" (three decimal digits) is glyph NNN, "~xHH" is character code HH.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/text/glyph_table.h"

namespace tools::make {

inline constexpr uint8_t kGlyphs = reader::kGlyphCount;
inline constexpr uint8_t kSpaceGlyph = reader::GlyphOf(' ');  // the space every blank is stored as

// The Unicode character each glyph shows, glyph g at index g.
inline constexpr const auto& kGlyphUnicode = reader::GlyphUnicode;

// The highest glyph showing `c` (the one GlyphOf picks for its code), if any.
std::optional<uint8_t> GlyphOfUnicode(char32_t c);
// The character code of glyph g (the reader's GlyphTable).
uint8_t CodeOfGlyph(uint8_t glyph);
// The Unicode character of a character code, if the glyph order holds the code.
std::optional<char32_t> UnicodeOfCode(uint8_t code);

// One decoded character: a glyph and whether it came from a no-break space.
struct TextUnit {
  uint8_t glyph = kSpaceGlyph;
  bool noBreak = false;
};

// Decodes UTF-8 text into glyphs. On a fault returns nullopt and sets `error` to a message
// naming the character and its column (1-based, in characters).
std::optional<std::vector<TextUnit>> DecodeText(std::string_view utf8, std::string& error);
// The same, as character codes (titles, menu entries): glyph escapes give their code.
std::optional<std::vector<uint8_t>> DecodeCodes(std::string_view utf8, std::string& error);

// Glyphs back to UTF-8; glyphs that are not the first choice for their character (the
// second "&", "}" and the other spaces) and glyphs above 109 are written as escapes.
std::string GlyphsToText(std::span<const uint8_t> glyphs);
// Character codes back to UTF-8; codes the glyph order lacks are written as "~xHH".
std::string CodesToText(std::span<const uint8_t> codes);

// Writes trailing blanks of code text as "~x20", which sources would otherwise drop.
std::string KeepTrailingBlanks(std::string text);

// UTF-8 decoding: code points, or nullopt on malformed input.
std::optional<std::u32string> DecodeUtf8(std::string_view text);
std::string EncodeUtf8(char32_t c);

}  // namespace tools::make
