// Key names and characters to BIOS (scan code, character) pairs, US keyboard layout.
#include "hosts/script/keys.h"

#include <array>
#include <cctype>

namespace hosts {
namespace {

// Turns a key name or a single character into a scan code and character pair, by table lookup and,
// for combinations, by adding to a base scan code. KeyByName is the way in for names: one
// character goes straight to KeyForChar, a longer name is looked up in kNamed and then handed to
// Combination. Combination comes back to KeyForChar for the scan code of a letter. A name or
// character that matches nothing gives an empty optional, and the tables are constants, so calls
// leave no state behind.
struct NamedKey {
  std::string_view name;
  BiosKey key;
};

constexpr std::array<NamedKey, 25> kNamed = {{
    {"Enter", {0x1C, 0x0D}}, {"Esc", {0x01, 0x1B}},   {"Backspace", {0x0E, 0x08}},
    {"Tab", {0x0F, 0x09}},   {"Space", {0x39, 0x20}}, {"Up", {0x48, 0}},
    {"Down", {0x50, 0}},     {"Left", {0x4B, 0}},     {"Right", {0x4D, 0}},
    {"Home", {0x47, 0}},     {"End", {0x4F, 0}},      {"PgUp", {0x49, 0}},
    {"PgDn", {0x51, 0}},     {"Ins", {0x52, 0}},      {"Del", {0x53, 0}},
    {"F1", {0x3B, 0}},       {"F2", {0x3C, 0}},       {"F3", {0x3D, 0}},
    {"F4", {0x3E, 0}},       {"F5", {0x3F, 0}},       {"F6", {0x40, 0}},
    {"F7", {0x41, 0}},       {"F8", {0x42, 0}},       {"F9", {0x43, 0}},
    {"F10", {0x44, 0}},
}};

// Scan codes of the characters 33..126 of a US keyboard: kScans[i] belongs to kUnshifted[i]
// and to its shifted twin kShifted[i].
constexpr std::string_view kUnshifted = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./";
// An index found in either string is used on kScans without a check, so the three must keep the
// same length and order. '1' and '!' both stand at index 1 and so share scan code 0x02.
constexpr std::string_view kShifted = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
// clang-format off
constexpr std::array<uint8_t, 47> kScans = {
    0x29, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,  // `1..0-=
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x2B,  // q..p [ ] \.
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,              // a..l ; '
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,                    // z..m , . /
};
// clang-format on

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // The strict comparison demands at least one character after the prefix, so "Alt+" alone does
  // not match and the base name cut off by Combination is not empty.
  return s.size() > prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// 1..10 for "F1".."F10", 0 otherwise.
int FunctionKeyNumber(std::string_view name) {
  if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f')) return 0;
  int n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  // The test on name[1] refuses a leading zero: "F01" also adds up to 1 but is no key name.
  return (n >= 1 && n <= 10 && name[1] != '0') ? n : 0;
}

std::optional<BiosKey> Combination(std::string_view name) {
  if (StartsWithNoCase(name, "Shift+")) {
    std::string_view base = name.substr(6);
    if (EqualNoCase(base, "Tab")) return BiosKey{0x0F, 0};
    // The ten codes are consecutive: Shift+F1 is 0x54 and Shift+F10 is 0x54 + 9 = 0x5D. Ctrl
    // follows from 0x5E and Alt from 0x68 in the same way.
    if (int f = FunctionKeyNumber(base)) return BiosKey{uint8_t(0x54 + f - 1), 0};
    return std::nullopt;
  }
  if (StartsWithNoCase(name, "Ctrl+")) {
    std::string_view base = name.substr(5);
    if (int f = FunctionKeyNumber(base)) return BiosKey{uint8_t(0x5E + f - 1), 0};
    if (base.size() == 1 && std::isalpha(static_cast<unsigned char>(base[0]))) {
      char upper = char(std::toupper(static_cast<unsigned char>(base[0])));
      auto key = KeyForChar(upper);
      // A letter with Ctrl reports its control code: for 'C', 'C' - 'A' + 1 = 3, beside the
      // letter's own scan code 0x2E.
      return BiosKey{key->scan, uint8_t(upper - 'A' + 1)};
    }
    constexpr std::array<NamedKey, 5> kCtrl = {{{"Left", {0x73, 0}},
                                                {"Right", {0x74, 0}},
                                                {"End", {0x75, 0}},
                                                {"PgDn", {0x76, 0}},
                                                {"Home", {0x77, 0}}}};
    for (const NamedKey& k : kCtrl)
      if (EqualNoCase(base, k.name)) return k.key;
    return std::nullopt;
  }
  if (StartsWithNoCase(name, "Alt+")) {
    std::string_view base = name.substr(4);
    if (int f = FunctionKeyNumber(base)) return BiosKey{uint8_t(0x68 + f - 1), 0};
    if (base.size() == 1 && std::isalpha(static_cast<unsigned char>(base[0]))) {
      auto key = KeyForChar(char(std::tolower(static_cast<unsigned char>(base[0]))));
      return BiosKey{key->scan, 0};
    }
    if (base.size() == 1 && base[0] >= '0' && base[0] <= '9') {
      // Alt with the top-row digits: 78h for 1 .. 7Fh for 8; 9 (80h) and 0 (81h) are not
      // keys here.
      if (base[0] == '0' || base[0] == '9') return std::nullopt;
      // '8' gives 0x78 + 7 = 0x7F, the last code below 80h.
      return BiosKey{uint8_t(0x78 + base[0] - '1'), 0};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BiosKey> KeyForChar(char c) {
  // The space is in neither layout string, so it has to be answered before the searches.
  if (c == ' ') return BiosKey{0x39, 0x20};
  size_t i = kUnshifted.find(c);
  if (i == std::string_view::npos) i = kShifted.find(c);
  if (i == std::string_view::npos) return std::nullopt;
  return BiosKey{kScans[i], uint8_t(c)};
}

std::optional<BiosKey> KeyByName(std::string_view name) {
  // Single characters must leave before the case-insensitive comparisons, because "a" and "A"
  // report different characters.
  if (name.size() == 1) return KeyForChar(name[0]);
  for (const NamedKey& k : kNamed)
    if (EqualNoCase(name, k.name)) return k.key;
  return Combination(name);
}

}  // namespace hosts
