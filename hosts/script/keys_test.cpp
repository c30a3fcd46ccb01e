// Tests: script key names and characters as BIOS (scan code, character) pairs.
#include "hosts/script/keys.h"

#include <gtest/gtest.h>

namespace hosts {
namespace {

// Checks the key lookups against literal pairs, against names that must be refused, and over the
// whole printable range. Rows of KeyCase go through KeyByName, and those with a one-character name
// thereby exercise KeyForChar too. The last test calls KeyForChar directly, so a gap in the layout
// strings shows up as a missing key.
struct KeyCase {
  const char* name;
  uint8_t scan, ascii;
};

TEST(KeyByName, KnowsTheKeysOfTheScriptAsTheBiosReportsThem) {
  const KeyCase cases[] = {
      {"Enter", 0x1C, 0x0D},  {"Esc", 0x01, 0x1B},   {"Backspace", 0x0E, 0x08},
      {"Tab", 0x0F, 0x09},    {"Space", 0x39, 0x20}, {"Up", 0x48, 0},
      {"Down", 0x50, 0},      {"Left", 0x4B, 0},     {"Right", 0x4D, 0},
      {"Home", 0x47, 0},      {"End", 0x4F, 0},      {"PgUp", 0x49, 0},
      {"PgDn", 0x51, 0},      {"Ins", 0x52, 0},      {"Del", 0x53, 0},
      {"F1", 0x3B, 0},        {"F10", 0x44, 0},      {"Alt+D", 0x20, 0},
      {"alt+d", 0x20, 0},     {"ENTER", 0x1C, 0x0D}, {"Shift+Tab", 0x0F, 0},
      {"Shift+F1", 0x54, 0},  {"Ctrl+F10", 0x67, 0}, {"Alt+F2", 0x69, 0},
      {"Ctrl+C", 0x2E, 0x03}, {"Alt+1", 0x78, 0},    {"Alt+8", 0x7F, 0},
      {"Ctrl+Home", 0x77, 0}, {"a", 0x1E, 'a'},      {"A", 0x1E, 'A'},
      {"1", 0x02, '1'},       {"!", 0x02, '!'},      {"\\", 0x2B, '\\'},
      {"?", 0x35, '?'},       {"~", 0x29, '~'},      {" ", 0x39, ' '},
      {"#", 0x04, '#'},       {"z", 0x2C, 'z'},      {"\"", 0x28, '"'},
  };
  for (const KeyCase& c : cases) {
    auto key = KeyByName(c.name);
    // ASSERT rather than EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(*key, (BiosKey{c.scan, c.ascii})) << c.name;
  }
}

TEST(KeyByName, RefusesWhatNoKeyOfTheBiosGives) {
  // "\t" and "\x80" are one character long, so they are refused by KeyForChar and not by the name
  // tables.
  for (const char* name : {"", "F0", "F11", "F12", "F01", "Alt+9", "Alt+0", "Alt+", "Enterr",
                           "Shift+A", "Ctrl+1", "\t", "\x80", "Meta+X"})
    EXPECT_FALSE(KeyByName(name)) << name;
}

TEST(KeyForChar, EveryPrintableCharacterHasAKeyWithItsOwnCode) {
  for (int c = 32; c < 127; ++c) {
    auto key = KeyForChar(char(c));
    ASSERT_TRUE(key) << c;
    EXPECT_EQ(key->ascii, c);
    EXPECT_GT(key->scan, 0);
    // The highest code KeyForChar can return is the space's 0x39.
    EXPECT_LT(key->scan, 0x40);
  }
  EXPECT_FALSE(KeyForChar('\n'));
  EXPECT_FALSE(KeyForChar(char(0xE9)));
}

}  // namespace
}  // namespace hosts
