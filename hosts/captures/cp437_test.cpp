// Tests: code page 437 glyphs and their UTF-8.
#include "hosts/captures/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace hosts {
namespace {

// Checks the code page table from three sides: chosen glyphs against their expected UTF-8, the
// uniqueness of the table's entries, and the encoder that turns code points into bytes. The table
// tests would not reach four-byte sequences through these glyphs, so the encoder is also tested
// directly.
TEST(Cp437, MapsTheGlyphsTheScreensUse) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"},      {0x03, "♥"}, {0x10, "►"}, {0x11, "◄"},
      {0x18, "↑"}, {0x19, "↓"}, {0x41, "A"},      {0x7F, "⌂"}, {0x81, "ü"}, {0xB0, "░"},
      {0xB1, "▒"}, {0xB2, "▓"}, {0xB3, "│"},      {0xBA, "║"}, {0xC4, "─"}, {0xCD, "═"},
      {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"},      {0xBC, "╝"}, {0xDA, "┌"}, {0xBF, "┐"},
      {0xC0, "└"}, {0xD9, "┘"}, {0xD6, "╓"},      {0xB7, "╖"}, {0xD3, "╙"}, {0xBD, "╜"},
      {0xD5, "╒"}, {0xB8, "╕"}, {0xD4, "╘"},      {0xBE, "╛"}, {0xDB, "█"}, {0xE1, "ß"},
      {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (auto [byte, utf8] : cases) EXPECT_EQ(Cp437ToUtf8(byte), utf8) << int(byte);
}

TEST(Cp437, EveryByteHasItsOwnGlyphButTheTwoBlanks) {
  // The set drops duplicates, so 256 entries with one shared pair leave 255. FFh stays distinct
  // because it maps to a no-break space.
  std::set<char32_t> seen(kCp437.begin(), kCp437.end());
  EXPECT_EQ(seen.size(), 255u);  // 00h and 20h both draw a space
  for (size_t b = 0x20; b < 0x7F; ++b) EXPECT_EQ(kCp437[b], char32_t(b));
}

// The four code points take 1, 2, 3 and 4 bytes; one string collects them, which also shows that
// each call keeps what was there.
TEST(AppendUtf8, EncodesEveryLength) {
  std::string s;
  AppendUtf8(s, U'A');
  AppendUtf8(s, U'\u00E9');
  AppendUtf8(s, U'\u2500');
  AppendUtf8(s, U'\U0001F600');
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace hosts
