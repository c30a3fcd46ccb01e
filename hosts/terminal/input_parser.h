// InputParser: the bytes a terminal sends as BIOS keys, mouse reports and quit/suspend.
//
// Keys: printable ASCII, control characters (Enter,
// Tab, Backspace as 08h or 7Fh, Ctrl+letter), ESC + a character as Alt+character, and the
// CSI/SS3 sequences of xterm, rxvt, VT220 and the Linux console for the cursor keys,
// Home/End, Ins/Del, PgUp/PgDn and F1-F10 (with Shift, Ctrl and Alt where the BIOS has a
// code). Mouse: SGR reports (ESC [ < b ; x ; y M/m) and the older X10 ones (ESC [ M b x y).
// Ctrl+C asks to quit, Ctrl+Z to suspend, Ctrl+F4 to change the disk. Characters beyond ASCII
// are dropped: as bytes above 7Fh they would reach a program as its own key codes (the
// installer's mouse and editing codes). A lone ESC stays pending until the caller, after a
// short wait without more bytes, calls Flush.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/script/keys.h"

namespace hosts {

struct MouseReport {
  enum class Action { Press, Release, Motion, WheelUp, WheelDown };
  Action action = Action::Motion;
  int button = -1;  // 0 left, 1 middle, 2 right; -1 none (motion without a button)
  int column = 1, row = 1;  // 1-based terminal cell
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

struct TerminalEvent {
  enum class Kind { Key, Mouse, Quit, Suspend, ChangeDisk };
  Kind kind = Kind::Key;
  BiosKey key;
  MouseReport mouse;
  friend bool operator==(const TerminalEvent&, const TerminalEvent&) = default;
};

class InputParser {
 public:
  // Appends the events of `bytes` (with what was pending) to `out`.
  void Feed(std::string_view bytes, std::vector<TerminalEvent>& out);
  // An escape sequence has begun but not ended.
  bool pending() const { return !buffer_.empty(); }
  // No more bytes came: what is pending is a lone ESC (and what followed it, as keys).
  void Flush(std::vector<TerminalEvent>& out);

 private:
  // Parses one event at the start of buffer_; returns the bytes used, 0 when incomplete.
  size_t ParseOne(std::string_view s, std::vector<TerminalEvent>& out, bool final);

  std::string buffer_;
};

}  // namespace hosts
