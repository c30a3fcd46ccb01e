// GlyphTable: the reader's character order, the 110 glyphs of every font file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace reader {

inline constexpr uint8_t kGlyphCount = 110;

// The character code of each glyph, glyph g at index g. Accented letters are those of the
// Hungarian alphabet, each at its place in the alphabet; "&", "}" and the space stand more
// than once.
inline constexpr std::array<uint8_t, kGlyphCount> GlyphTable = {
    0x41, 0x8F, 0x42, 0x43, 0x44, 0x45, 0x90, 0x46, 0x47, 0x48,  //   0: A Á B C D E É F G H
    0x49, 0xBE, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0xBF, 0x99,  //  10: I Í J K L M N O Ó Ö
    0xC1, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0xC0, 0x9A, 0xC2,  //  20: Ő P Q R S T U Ú Ü Ű
    0x56, 0x57, 0x58, 0x59, 0x5A, 0x61, 0xA0, 0x62, 0x63, 0x64,  //  30: V W X Y Z a á b c d
    0x65, 0x82, 0x66, 0x67, 0x68, 0x69, 0xA1, 0x6A, 0x6B, 0x6C,  //  40: e é f g h i í j k l
    0x6D, 0x6E, 0x6F, 0xA2, 0x94, 0x93, 0x70, 0x71, 0x72, 0x73,  //  50: m n o ó ö ő p q r s
    0x74, 0x75, 0xA3, 0x81, 0x96, 0x76, 0x77, 0x78, 0x79, 0x7A,  //  60: t u ú ü ű v w x y z
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,  //  70: 0 .. 9
    0x21, 0x3F, 0x2E, 0x2C, 0x2D, 0x3D, 0x26, 0x28, 0x29, 0x2F,  //  80: ! ? . , - = & ( ) /
    0x27, 0x2A, 0x25, 0x26, 0x3C, 0x3E, 0x3A, 0x3B, 0x5C, 0x7D,  //  90: ' * % & < > : ; \ }
    0x5B, 0x5D, 0x7B, 0x7D, 0x20, 0x20, 0x40, 0x23, 0x20, 0x7C,  // 100: [ ] { } sp sp @ # sp |
};

// The Unicode character each glyph shows, glyph g at index g.
inline constexpr std::array<char32_t, kGlyphCount> GlyphUnicode = {
    U'A', U'Á', U'B', U'C', U'D', U'E', U'É', U'F', U'G', U'H',  //
    U'I', U'Í', U'J', U'K', U'L', U'M', U'N', U'O', U'Ó', U'Ö',  //
    U'Ő', U'P', U'Q', U'R', U'S', U'T', U'U', U'Ú', U'Ü', U'Ű',  //
    U'V', U'W', U'X', U'Y', U'Z', U'a', U'á', U'b', U'c', U'd',  //
    U'e', U'é', U'f', U'g', U'h', U'i', U'í', U'j', U'k', U'l',  //
    U'm', U'n', U'o', U'ó', U'ö', U'ő', U'p', U'q', U'r', U's',  //
    U't', U'u', U'ú', U'ü', U'ű', U'v', U'w', U'x', U'y', U'z',  //
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9',  //
    U'!', U'?', U'.', U',', U'-', U'=', U'&', U'(', U')', U'/',  //
    U'\'', U'*', U'%', U'&', U'<', U'>', U':', U';', U'\\', U'}',  //
    U'[', U']', U'{', U'}', U' ', U' ', U'@', U'#', U' ', U'|',  //
};

// The glyph of a character code: the highest glyph that holds it ("&" 93, "}" 103, the
// space 108); a code the table lacks gives 109.
constexpr uint8_t GlyphOf(uint8_t code) {
  for (int p = kGlyphCount - 1; p >= 0; --p) {
    if (GlyphTable[std::size_t(p)] == code) return uint8_t(p);
  }
  return kGlyphCount - 1;
}

}  // namespace reader
