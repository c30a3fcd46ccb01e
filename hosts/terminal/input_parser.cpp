// InputParser: terminal bytes to BIOS keys and mouse reports.
#include "hosts/terminal/input_parser.h"

#include <optional>


namespace hosts {
namespace {

// Longest escape sequence worth waiting for; anything longer is dropped.
constexpr size_t kMaxSequence = 32;

TerminalEvent KeyEvent(BiosKey key) {
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::Key;
  e.key = key;
  return e;
}

// A name without a BIOS key adds no event, so callers may pass combinations that do not exist.
void PushKey(std::vector<TerminalEvent>& out, std::string_view name) {
  if (std::optional<BiosKey> key = KeyByName(name)) out.push_back(KeyEvent(*key));
}

// The low two bits hold the button, 32 marks motion and 64 the wheel; other bits are ignored.
// Motion is tested before release because low bits of 3 mean "no button" in one and "released" in
// the other: 35 is motion with no button, 3 a release, 65 wheel down.
void PushMouse(std::vector<TerminalEvent>& out, int b, int x, int y, bool release) {
  MouseReport m;
  m.column = x;
  m.row = y;
  if (b & 64) {
    if ((b & 3) > 1) return;  // horizontal wheels
    m.action = (b & 1) ? MouseReport::Action::WheelDown : MouseReport::Action::WheelUp;
  } else if (b & 32) {
    m.action = MouseReport::Action::Motion;
    m.button = (b & 3) == 3 ? -1 : (b & 3);
  } else if ((b & 3) == 3 || release) {
    m.action = MouseReport::Action::Release;
    m.button = release ? (b & 3) : -1;  // X10 releases do not say which button
  } else {
    m.action = MouseReport::Action::Press;
    m.button = b & 3;
  }
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::Mouse;
  e.mouse = m;
  out.push_back(e);
}

// xterm modifier parameter: 1 + (1 Shift | 2 Alt | 4 Ctrl).
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
  explicit Modifiers(int param) {
    // A parameter of 5 gives bits 4, Ctrl alone; 0 (missing) and 1 both mean no modifier.
    int bits = param > 1 ? param - 1 : 0;
    shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  }
};

// Cursor and editing keys; Ctrl variants only where the BIOS has them.
void PushEditingKey(std::vector<TerminalEvent>& out, std::string_view name, Modifiers m) {
  // With any other key Ctrl is dropped and the plain key is sent; Shift and Alt are ignored
  // throughout.
  if (m.ctrl && (name == "Left" || name == "Right" || name == "Home" || name == "End" || name == "PgDn")) {
    PushKey(out, "Ctrl+" + std::string(name));
    return;
  }
  PushKey(out, name);
}

void PushFunctionKey(std::vector<TerminalEvent>& out, int n, Modifiers m) {
  // Ctrl+F4 is taken for the host and does not reach the program as a key.
  if (n == 4 && m.ctrl && !m.shift && !m.alt) {
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::ChangeDisk;
    out.push_back(e);
    return;
  }
  std::string name = "F" + std::to_string(n);
  // BIOS names carry one modifier, so Shift wins over Ctrl and Ctrl over Alt.
  if (m.shift)
    name = "Shift+" + name;
  else if (m.ctrl)
    name = "Ctrl+" + name;
  else if (m.alt)
    name = "Alt+" + name;
  PushKey(out, name);
}

// The numbers of a parameter string "1;5" (missing ones are 0).
std::vector<int> Params(std::string_view p) {
  // There is at least one value even for an empty string, so PushCsi can read p[0] unchecked.
  std::vector<int> values(1, 0);
  for (char c : p) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Digits stop counting once the value reaches 100000, which keeps it at 999999 or less and
      // clear of overflow.
      if (values.back() < 100000) values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

// The second parameter holds the modifiers: "1;5" with final C is Ctrl+Right. Unknown sequences
// add nothing, but ParseOne still consumes them.
void PushCsi(std::vector<TerminalEvent>& out, std::string_view params, char final) {
  std::vector<int> p = Params(params);
  Modifiers m(p.size() > 1 ? p[1] : 0);
  switch (final) {
    case 'A': return PushEditingKey(out, "Up", m);
    case 'B': return PushEditingKey(out, "Down", m);
    case 'C': return PushEditingKey(out, "Right", m);
    case 'D': return PushEditingKey(out, "Left", m);
    case 'H': return PushEditingKey(out, "Home", m);
    case 'F': return PushEditingKey(out, "End", m);
    case 'Z': return PushKey(out, "Shift+Tab");
    case 'P': return PushFunctionKey(out, 1, m);
    case 'Q': return PushFunctionKey(out, 2, m);
    case 'R': return PushFunctionKey(out, 3, m);
    case 'S': return PushFunctionKey(out, 4, m);
    case '~':
      switch (p[0]) {
        case 1: case 7: return PushEditingKey(out, "Home", m);
        case 2: return PushEditingKey(out, "Ins", m);
        case 3: return PushEditingKey(out, "Del", m);
        case 4: case 8: return PushEditingKey(out, "End", m);
        case 5: return PushEditingKey(out, "PgUp", m);
        case 6: return PushEditingKey(out, "PgDn", m);
        case 11: case 12: case 13: case 14: case 15: return PushFunctionKey(out, p[0] - 10, m);
        // Code 16 is unused, hence the different offset: 15 is F5 and 17 is F6.
        case 17: case 18: case 19: case 20: case 21: return PushFunctionKey(out, p[0] - 11, m);
        default: return;  // F11, F12 and others have no plain BIOS code
      }
    default:
      return;
  }
}

void PushSs3(std::vector<TerminalEvent>& out, char c) {
  Modifiers none(0);
  switch (c) {
    case 'A': return PushKey(out, "Up");
    case 'B': return PushKey(out, "Down");
    case 'C': return PushKey(out, "Right");
    case 'D': return PushKey(out, "Left");
    case 'H': return PushKey(out, "Home");
    case 'F': return PushKey(out, "End");
    case 'M': return PushKey(out, "Enter");
    case 'P': case 'Q': case 'R': case 'S': return PushFunctionKey(out, c - 'P' + 1, none);
    default: return;
  }
}

// Control characters and plain ASCII.
void PushByte(std::vector<TerminalEvent>& out, unsigned char c) {
  if (c == 0x03) {
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::Quit;
    out.push_back(e);
  } else if (c == 0x1A) {
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::Suspend;
    out.push_back(e);
  } else if (c == 0x0D || c == 0x0A) {
    PushKey(out, "Enter");
  } else if (c == 0x08 || c == 0x7F) {
    PushKey(out, "Backspace");
  } else if (c == 0x09) {
    PushKey(out, "Tab");
  } else if (c == 0x1B) {
    PushKey(out, "Esc");
  } else if (c >= 1 && c <= 26) {
    PushKey(out, std::string("Ctrl+") + char('A' + c - 1));
  } else if (c >= 0x20 && c < 0x7F) {
    if (std::optional<BiosKey> key = KeyForChar(char(c))) out.push_back(KeyEvent(*key));
  }
}

}  // namespace

// Bytes of an unfinished sequence stay in buffer_ and are parsed again from their start with the
// next read, so a sequence may be split anywhere.
void InputParser::Feed(std::string_view bytes, std::vector<TerminalEvent>& out) {
  buffer_.append(bytes);
  size_t at = 0;
  while (at < buffer_.size()) {
    size_t used = ParseOne(std::string_view(buffer_).substr(at), out, false);
    if (used == 0) break;  // incomplete: wait for more
    at += used;
  }
  buffer_.erase(0, at);
}

// Ends the wait for more bytes. This is how a lone Esc becomes a key, since until then it could be
// the start of a sequence. With `final` set ParseOne consumes at least one byte, so the loop ends.
void InputParser::Flush(std::vector<TerminalEvent>& out) {
  size_t at = 0;
  while (at < buffer_.size()) at += ParseOne(std::string_view(buffer_).substr(at), out, true);
  buffer_.clear();
}

// Takes one item from the front of a non-empty s and returns the bytes used. Dropped input counts
// as used without adding an event; 0 means incomplete and is returned only when `final` is false.
size_t InputParser::ParseOne(std::string_view s, std::vector<TerminalEvent>& out, bool final) {
  const unsigned char c = static_cast<unsigned char>(s[0]);
  if (c >= 0x80) {
    // A UTF-8 character beyond ASCII (a lead byte and its continuation bytes) is dropped
    // whole, also when its bytes come in two reads.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0) return 1;  // a stray continuation byte
    // Stops before the byte that breaks the character, so E2h followed by "A" loses only the E2h
    // and the A is still typed.
    for (size_t i = 1; i < n && i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;  // broken
    if (s.size() < n) return final ? s.size() : 0;
    return n;
  }
  if (c != 0x1B) {
    PushByte(out, c);
    return 1;
  }
  // ESC ...
  if (s.size() < 2) {
    if (final) PushKey(out, "Esc");
    return final ? 1 : 0;
  }
  const char second = s[1];
  if (second == '[') {
    if (s.size() < 3) {
      if (!final) return 0;
      // Only the Esc is consumed; the "[" is parsed next as an ordinary key.
      PushKey(out, "Esc");
      return 1;
    }
    if (s[2] == '<') {  // SGR mouse: ESC [ < b ; x ; y M|m
      for (size_t i = 3; i < s.size() && i < kMaxSequence; ++i) {
        char d = s[i];
        if (d == 'M' || d == 'm') {
          std::vector<int> p = Params(s.substr(3, i - 3));
          // "0;10;5" ending in M is a left press at column 10, row 5. With any other count of
          // numbers the report is consumed without an event.
          if (p.size() == 3) PushMouse(out, p[0], p[1], p[2], d == 'm');
          return i + 1;
        }
        // The offending byte is left for the next round, as it may be the ESC of a new sequence.
        if (!((d >= '0' && d <= '9') || d == ';')) return i;  // malformed: dropped
      }
      // Without this limit, digits that never end would be held in the buffer and block all later
      // input.
      if (s.size() >= kMaxSequence || final) return s.size() < kMaxSequence ? s.size() : kMaxSequence;
      return 0;
    }
    // Must come before the general CSI loop, which would take M as the final byte and leave the
    // three data bytes to be typed as keys.
    if (s[2] == 'M') {  // X10 mouse: ESC [ M b x y, each + 32
      if (s.size() < 6) return final ? s.size() : 0;
      int b = static_cast<unsigned char>(s[3]) - 32, x = static_cast<unsigned char>(s[4]) - 32,
          y = static_cast<unsigned char>(s[5]) - 32;
      PushMouse(out, b, x, y, false);
      return 6;
    }
    // Also ahead of that loop, because "[" lies in the range of final bytes too.
    if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
      if (s.size() < 4) return final ? s.size() : 0;
      if (s[3] >= 'A' && s[3] <= 'E') PushFunctionKey(out, s[3] - 'A' + 1, Modifiers(0));
      return 4;
    }
    // CSI: parameters 30h-3Fh, intermediates 20h-2Fh, a final byte 40h-7Eh.
    for (size_t i = 2; i < s.size() && i < kMaxSequence; ++i) {
      unsigned char d = static_cast<unsigned char>(s[i]);
      if (d >= 0x40 && d <= 0x7E) {
        // Passes on what lies between "[" and the final byte, which is empty for a plain arrow
        // key.
        PushCsi(out, s.substr(2, i - 2), char(d));
        return i + 1;
      }
      if (d < 0x20 || d > 0x3F) return i;  // malformed: dropped
    }
    if (s.size() >= kMaxSequence) return kMaxSequence;
    return final ? s.size() : 0;
  }
  if (second == 'O') {
    if (s.size() < 3) {
      if (!final) return 0;
      // With nothing following, ESC O can only be Alt+O; until the flush it may still begin a
      // function key.
      PushKey(out, "Alt+O");
      return 2;
    }
    PushSs3(out, s[2]);
    return 3;
  }
  // ESC + a character: Alt with that key where the BIOS has a code, else both keys.
  const unsigned char k = static_cast<unsigned char>(second);
  // The digits 9 and 0 and punctuation are not in this list and fall through to a separate Esc.
  if ((k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z') || (k >= '1' && k <= '8')) {
    PushKey(out, std::string("Alt+") + char(k));
    return 2;
  }
  PushKey(out, "Esc");
  // The second byte stays for the next round, so after ESC ESC the second one can still open a
  // sequence.
  return 1;
}

}  // namespace hosts
