// Script: parsing the headless host's command file into a timeline.
#include "hosts/script/script.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "common/printable.h"

namespace hosts {
namespace {

using Kind = ScriptCommand::Kind;

// The longest `wait` accepted: a day of virtual time.
constexpr int64_t kMaxWaitMs = 24LL * 3600 * 1000;

// Text of the script echoed in a message: control characters escaped, and cut short, so a
// hostile line can neither steer the terminal nor flood it.
std::string Shown(std::string_view text) {
  // The limit counts characters of the script, before escaping, so the echoed text can be longer
  // than 40: one escape byte is shown as the four characters \x1B.
  constexpr size_t kMaxShown = 40;
  if (text.size() <= kMaxShown) return common::Printable(text);
  return common::Printable(text.substr(0, kMaxShown)) + "...";
}

// A cursor over one line. Both views point into the caller's text and own nothing, so that text
// must outlive the Line. Next consumes what it returns, which makes the order of calls the order
// of the arguments.
struct Line {
  std::string_view rest;  // what is left of the line
  std::string_view word;  // the command word

  // Next blank-separated word, or empty at the end of the line.
  std::string_view Next() {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    size_t j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t') ++j;
    std::string_view w = rest.substr(i, j - i);
    // The separator after the word stays at the front of `rest`. Type relies on this to drop
    // exactly one blank and keep the others as text.
    rest.remove_prefix(j);
    return w;
  }
  // True if nothing but blanks or a `#` comment is left.
  bool AtEnd() {
    // This consumes a word, so a caller that wants to quote the leftover has to save `rest` first,
    // as Trailing does.
    std::string_view w = Next();
    return w.empty() || w[0] == '#';
  }
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<int64_t> Integer(std::string_view s, int64_t lo, int64_t hi) {
  int64_t v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // The whole word must be the number: "10ms" converts to 10 but stops at 'm', so p != end refuses
  // it. Digits beyond 64 bits are refused through ec.
  if (s.empty() || ec != std::errc() || p != end || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<platform::MouseButton> Button(std::string_view s) {
  std::string b = Lower(s);
  if (b == "left") return platform::MouseButton::Left;
  if (b == "right") return platform::MouseButton::Right;
  if (b == "middle") return platform::MouseButton::Middle;
  return std::nullopt;
}

// Carries the script's clock and command list from line to line. Each handler checks its whole
// line before it calls Add or moves the clock, so a refused line leaves no half-made command
// behind. An empty string means success throughout.
class Parser {
 public:
  // Parses one line; returns an error message (without the location) or empty.
  std::string ParseLine(std::string_view text, int line_number) {
    line_ = line_number;
    Line line{text, {}};
    line.word = line.Next();
    if (line.word.empty() || line.word[0] == '#') return {};
    std::string word = Lower(line.word);
    if (word == "wait") return Wait(line);
    if (word == "move" || word == "mickeys")
      return Motion(line, word == "move" ? Kind::Move : Kind::Mickeys);
    if (word == "press" || word == "release") return PressRelease(line, word == "press");
    if (word == "click") return Click(line);
    if (word == "key") return Key(line);
    if (word == "type") return Type(line);
    if (word == "insert-disk") return InsertDisk(line);
    if (word == "screenshot") return Capture(line, Kind::Screenshot);
    if (word == "dump-vram") return Capture(line, Kind::DumpVram);
    if (word == "dump-palette") return Capture(line, Kind::DumpPalette);
    if (word == "dump-text") return Capture(line, Kind::DumpText);
    return "unknown command '" + Shown(line.word) + "'";
  }

  std::vector<ScriptCommand>& commands() { return commands_; }
  uint64_t now_ns() const { return now_ns_; }
  // False once the timeline has passed its end.
  bool WithinTimeline() const { return now_ns_ <= Script::kMaxTimelineNs; }

 private:
  // Stamps the command with the current time and only then moves the clock on, so the first
  // command is at 0 and the next at 50 ms. The reference is good only until the next Add, which
  // may reallocate the vector.
  ScriptCommand& Add(Kind kind) {
    ScriptCommand& c = commands_.emplace_back();
    c.kind = kind;
    c.at_ns = now_ns_;
    c.line = line_;
    now_ns_ += Script::kStepNs;
    return c;
  }

  static std::string Trailing(Line& line, std::string_view command) {
    std::string_view rest = line.rest;
    if (line.AtEnd()) return {};
    size_t i = rest.find_first_not_of(" \t");
    return "unexpected '" + Shown(rest.substr(i)) + "' after " + std::string(command);
  }

  std::string Wait(Line& line) {
    std::string_view w = line.Next();
    auto ms = Integer(w, 0, kMaxWaitMs);
    if (!ms)
      return w.empty() ? "wait needs MS"
                       : "wait: '" + Shown(w) + "' is not a time in ms (0.." +
                             std::to_string(kMaxWaitMs) + ")";
    if (std::string e = Trailing(line, "wait MS"); !e.empty()) return e;
    // The largest wait, 86,400,000 ms, becomes 8.64e13 ns, well within 64 bits.
    now_ns_ += uint64_t(*ms) * 1'000'000;
    return {};
  }

  // Two coordinates; "" on success.
  static std::string Coordinates(Line& line, std::string_view command, int& x, int& y) {
    // The two declarators are evaluated left to right, so `a` is the first word on the line and
    // `b` the second.
    std::string_view a = line.Next(), b = line.Next();
    if (a.empty() || b.empty()) return std::string(command) + " needs two numbers";
    auto xv = Integer(a, -32768, 32767), yv = Integer(b, -32768, 32767);
    if (!xv)
      return std::string(command) + ": '" + Shown(a) + "' is not a number (-32768..32767)";
    if (!yv)
      return std::string(command) + ": '" + Shown(b) + "' is not a number (-32768..32767)";
    x = int(*xv);
    y = int(*yv);
    return {};
  }

  std::string Motion(Line& line, Kind kind) {
    const char* name = kind == Kind::Move ? "move X Y" : "mickeys DX DY";
    int x = 0, y = 0;
    if (std::string e = Coordinates(line, name, x, y); !e.empty()) return e;
    if (std::string e = Trailing(line, name); !e.empty()) return e;
    ScriptCommand& c = Add(kind);
    c.x = x;
    c.y = y;
    return {};
  }

  std::string PressRelease(Line& line, bool press) {
    std::string_view w = line.Next();
    auto b = Button(w);
    const char* name = press ? "press" : "release";
    if (!b)
      return std::string(name) + " needs left, right or middle" +
             (w.empty() ? "" : ", not '" + Shown(w) + "'");
    if (std::string e = Trailing(line, name); !e.empty()) return e;
    Add(press ? Kind::Press : Kind::Release).button = *b;
    return {};
  }

  std::string Click(Line& line) {
    int x = 0, y = 0;
    if (std::string e = Coordinates(line, "click X Y", x, y); !e.empty()) return e;
    platform::MouseButton button = platform::MouseButton::Left;
    std::string_view rest = line.rest;
    std::string_view w = line.Next();
    // The button is optional, and a word starting with '#' in its place is a comment: "click 1 2 #
    // here" keeps the left button.
    if (!w.empty() && w[0] != '#') {
      auto b = Button(w);
      if (!b) return "click: button must be left, right or middle, not '" + Shown(w) + "'";
      button = *b;
      if (std::string e = Trailing(line, "click X Y B"); !e.empty()) return e;
    } else {
      line.rest = rest;
    }
    // The fields of the press are filled in before the second Add, which could leave this
    // reference dangling. That Add also puts the release one step, 50 ms, after the press.
    ScriptCommand& press = Add(Kind::Press);
    press.button = button;
    press.move_first = true;
    press.x = x;
    press.y = y;
    Add(Kind::Release).button = button;
    return {};
  }

  std::string Key(Line& line) {
    std::string_view w = line.Next();
    if (w.empty()) return "key needs a key name";
    // No comment test comes first here, because '#' is itself a key: "key #" gives scan code 0x04.
    auto k = KeyByName(w);
    if (!k) return "key: unknown key '" + Shown(w) + "'";
    if (std::string e = Trailing(line, "key K"); !e.empty()) return e;
    Add(Kind::Key).key = *k;
    return {};
  }

  std::string Type(Line& line) {
    std::string_view text = line.rest;
    // Only one blank goes, so "type  #x" with two blanks types a space, '#' and 'x'.
    if (!text.empty()) text.remove_prefix(1);  // the blank after the word
    if (text.empty()) return "type needs TEXT";
    if (text.size() > Script::kMaxTypeLength)
      return "type: the text has " + std::to_string(text.size()) + " characters; at most " +
             std::to_string(Script::kMaxTypeLength) + " fit on one line";
    // Every character is checked before the first is added. The loop below can therefore
    // dereference KeyForChar's result without a test.
    for (char ch : text)
      if (!KeyForChar(ch)) return "type: no key types the character " + Describe(ch);
    for (char ch : text) Add(Kind::Key).key = *KeyForChar(ch);
    return {};
  }

  static std::string Describe(char ch) {
    char buffer[8];
    // Going through unsigned char avoids sign extension where char is signed: byte C3 prints as
    // "C3h", not "FFFFFFC3h", which would not fit the buffer.
    std::snprintf(buffer, sizeof buffer, "%02Xh", unsigned(static_cast<unsigned char>(ch)));
    return buffer;
  }

  std::string InsertDisk(Line& line) {
    std::string_view d = line.Next(), n = line.Next();
    if (d.empty() || n.empty()) return "insert-disk needs a drive and a disk number";
    // "B:" and "B" name the same drive. Only a single colon directly after the letter is dropped.
    if (d.size() == 2 && d[1] == ':') d.remove_suffix(1);
    if (d.size() != 1 || !std::isalpha(static_cast<unsigned char>(d[0])))
      return "insert-disk: '" + Shown(d) + "' is not a drive letter";
    auto disk = Integer(n, 1, 255);
    if (!disk) return "insert-disk: '" + Shown(n) + "' is not a disk number (1..255)";
    if (std::string e = Trailing(line, "insert-disk D N"); !e.empty()) return e;
    ScriptCommand& c = Add(Kind::InsertDisk);
    c.drive = char(std::toupper(static_cast<unsigned char>(d[0])));
    c.disk = int(*disk);
    return {};
  }

  std::string Capture(Line& line, Kind kind) {
    std::string name = Lower(line.word);
    std::string_view path = line.Next();
    // A leading '#' reads as a comment, so a file name cannot start with it. Nor can it contain
    // blanks, since Next ends a word there.
    if (path.empty() || path[0] == '#') return name + " needs a file name";
    if (std::string e = Trailing(line, name + " FILE"); !e.empty()) return e;
    Add(kind).path = std::string(path);
    return {};
  }

  int line_ = 0;
  // Parse checks this after each line. Between two checks it grows by at most a day for `wait`, or
  // 1024 * 50 ms = 51.2 s for `type`, so it cannot wrap.
  uint64_t now_ns_ = 0;
  std::vector<ScriptCommand> commands_;
};

}  // namespace

std::variant<Script, std::string> Script::Parse(std::string_view text, const std::string& file) {
  if (text.size() > kMaxBytes)
    return common::Printable(file) + ": the script has more than " + std::to_string(kMaxBytes) + " bytes";
  Parser parser;
  // The mark is dropped after the size check, so its three bytes count towards kMaxBytes. Left in
  // place, it would become part of the first command word.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  int number = 0;
  // The test on `number` lets an empty script through once, as a single blank line that adds
  // nothing.
  while (!text.empty() || number == 0) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Next splits only on blanks and tabs, so with CRLF line ends the '\r' would otherwise stick
    // to the last word, as in "Enter\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::string error = parser.ParseLine(line, number); !error.empty())
      return common::Printable(file) + ":" + std::to_string(number) + ": " + error;
    // Checked line by line so that the message can name the line that crossed the limit. Ending
    // exactly on the limit is accepted.
    if (!parser.WithinTimeline())
      return common::Printable(file) + ":" + std::to_string(number) + ": the script's time passes " +
             std::to_string(kMaxTimelineNs / 1'000'000) + " ms (7 days) here";
    if (text.empty()) break;
  }
  Script script;
  script.file_ = file;
  script.commands_ = std::move(parser.commands());
  script.end_ns_ = parser.now_ns();
  return script;
}

std::variant<Script, std::string> Script::Load(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return common::Printable(file) + ": cannot read (" + std::strerror(errno) + ")";
  // One byte more than a script may have is enough to refuse it: an endless source such as
  // /dev/zero is never read to its end.
  // Read a piece at a time: a script is small, and the bound is never filled in advance.
  std::string text;
  char piece[1 << 14];
  // Pieces of 16 KiB fill the 256 KiB limit exactly after sixteen reads. A seventeenth then either
  // meets the end of the file or takes the text over the limit, which ends the loop and makes
  // Parse refuse it.
  while (text.size() <= kMaxBytes) {
    in.read(piece, sizeof piece);
    // The last read usually comes up short and sets the stream's fail state while still delivering
    // bytes, so the append must come before the test.
    text.append(piece, size_t(in.gcount()));
    if (!in) break;
  }
  // Reaching the end of the file also fails the stream, but only a real read error sets bad().
  if (in.bad()) return common::Printable(file) + ": cannot read (" + std::strerror(errno) + ")";
  return Parse(text, file);
}

}  // namespace hosts
