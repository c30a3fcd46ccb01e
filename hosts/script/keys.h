// Key names of the script `key` command and host keys, as the keyboard BIOS reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hosts {

// A key as int 16h function 00h returns it: AH the scan code, AL the character (0 for an
// extended key). KeyboardController::HostKey(scan, ascii) takes exactly this pair. Only keys
// whose BIOS scan code is below 80h are listed (a higher code would read as a break code on
// port 60h), so F11, F12, Alt+- and Alt+= are not keys here.
struct BiosKey {
  uint8_t scan = 0;
  uint8_t ascii = 0;
  friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// A printable ASCII character (32..126) on a US keyboard: its key's scan code and the
// character (shifted characters report the scan code of their unshifted key).
std::optional<BiosKey> KeyForChar(char c);

// A script key name: one character (as KeyForChar, case-sensitive), or a name, matched
// case-insensitively: Enter Esc Backspace Tab Space Up Down Left Right Home End PgUp PgDn
// Ins Del F1..F10, and the combinations Shift+Tab, Shift+F1..F10, Ctrl+F1..F10,
// Alt+F1..F10, Ctrl+A..Z, Alt+A..Z, Alt+1..8, Ctrl+Left/Right/Home/End/PgDn.
std::optional<BiosKey> KeyByName(std::string_view name);

}  // namespace hosts
