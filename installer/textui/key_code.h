// KeyCode: the one-byte codes the installer's key reader makes of keys, mouse moves and clicks.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace installer {

// Ordinary keys give their character (Backspace 8, Enter 13, Esc 27, printable 32..126);
// extended keys (character 0, then a scan code) give scan + 128 or scan + 6 (see
// ExtendedKeyCode); the mouse events take 128..133, which no extended key gives.
using KeyCode = uint8_t;

inline constexpr KeyCode Backspace = 8;
inline constexpr KeyCode Enter = 13;
inline constexpr KeyCode Esc = 27;

inline constexpr KeyCode MouseUp = 128;
inline constexpr KeyCode MouseDown = 129;
inline constexpr KeyCode MouseLeft = 130;
inline constexpr KeyCode MouseRight = 131;
inline constexpr KeyCode RightClick = 132;
inline constexpr KeyCode LeftClick = 133;

inline constexpr KeyCode AltD = 160;
inline constexpr KeyCode Home = 199;
inline constexpr KeyCode Up = 200;
inline constexpr KeyCode PgUp = 201;
inline constexpr KeyCode Left = 203;
inline constexpr KeyCode Right = 205;
inline constexpr KeyCode End = 207;
inline constexpr KeyCode Down = 208;
inline constexpr KeyCode PgDn = 209;
inline constexpr KeyCode Ins = 210;
inline constexpr KeyCode Del = 211;

// The code of an extended key's scan code, or nothing when the key is dropped:
//   15..25, 30..38, 44..50, 59..68, 71..73, 75, 77, 79..127  ->  scan + 128
//   128..140                                                 ->  scan + 6
constexpr std::optional<KeyCode> ExtendedKeyCode(uint8_t scan) {
  auto in = [scan](int lo, int hi) { return scan >= lo && scan <= hi; };
  if (in(15, 25) || in(30, 38) || in(44, 50) || in(59, 68) || in(71, 73) || scan == 75 ||
      scan == 77 || in(79, 127))
    return KeyCode(scan + 128);
  if (in(128, 140)) return KeyCode(scan + 6);
  return std::nullopt;
}

// A set of key codes (the exit keys of the pick list and the input field).
class KeySet {
 public:
  KeySet() = default;
  KeySet(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) bits_.set(k);
  }
  bool Contains(KeyCode key) const { return bits_.test(key); }
  void Add(KeyCode key) { bits_.set(key); }
  void Remove(KeyCode key) { bits_.reset(key); }
  friend bool operator==(const KeySet&, const KeySet&) = default;

 private:
  std::bitset<256> bits_;
};

}  // namespace installer
