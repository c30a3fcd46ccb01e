// Script: the headless host's timeline of input and capture commands, parsed from its file.
//
// One command a line; a line whose first non-blank character is `#` is a comment, and after
// a command's arguments a word starting with `#` begins a comment (`type` takes the rest of
// its line as its text). Command words are matched case-insensitively.
//
//   wait MS                 script time moves on by MS
//   move X Y                mouse to driver position (X, Y)
//   mickeys DX DY           relative motion in mickeys
//   press B / release B     B = left | right | middle
//   click X Y [B]           move and press B (default left), release 50 ms later
//   key K                   one key (see hosts/script/keys.h)
//   type TEXT               one key per character of TEXT
//   insert-disk D N         disk N (1-based) into drive D
//   screenshot FILE         PNG of the visible screen, or UTF-8 text in text mode
//   dump-vram FILE          the 1 MiB of VRAM
//   dump-palette FILE       the 768 DAC bytes (6-bit values)
//   dump-text FILE          the 4000 bytes of the text cells
//
// Every command but `wait` happens at the script's current time, which then moves on by
// kStepNs; `click` is two commands (move+press, release) and `type` one per character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hosts/script/keys.h"
#include "platform/host_io.h"

namespace hosts {

struct ScriptCommand {
  enum class Kind {
    Move,
    Mickeys,
    Press,
    Release,
    Key,
    InsertDisk,  // input: one per input poll
    Screenshot,
    DumpVram,
    DumpPalette,
    DumpText,  // capture
  };
  Kind kind = Kind::Move;
  uint64_t at_ns = 0;  // script time
  int line = 0;        // line of the script file (1-based)
  int x = 0, y = 0;    // Move, Mickeys; Press with `move_first` (a click)
  bool move_first = false;
  platform::MouseButton button = platform::MouseButton::Left;
  BiosKey key;
  char drive = 0;  // InsertDisk: 'A'..'Z'
  int disk = 0;
  std::string path;  // captures

  bool is_input() const { return kind < Kind::Screenshot; }
  friend bool operator==(const ScriptCommand&, const ScriptCommand&) = default;
};

class Script {
 public:
  static constexpr uint64_t kStepNs = 50'000'000;  // a human's pace between two commands
  // Bounds that keep a careless or hostile script from exhausting memory or time: its size,
  // the text of one `type` line, and its whole timeline (7 days; one `wait` is at most a day).
  static constexpr size_t kMaxBytes = 256 * 1024;
  static constexpr size_t kMaxTypeLength = 1024;
  static constexpr uint64_t kMaxTimelineNs = 7ULL * 24 * 3600 * 1'000'000'000;

  Script() = default;
  // Parses `text`; `file` names it in messages. A malformed line gives "FILE:LINE: message",
  // with the script's own text in it escaped (common::Printable) and cut short.
  static std::variant<Script, std::string> Parse(std::string_view text, const std::string& file);
  // Reads and parses a file ("FILE: cannot read (reason)" when it cannot be read).
  static std::variant<Script, std::string> Load(const std::string& file);

  const std::string& file() const { return file_; }
  const std::vector<ScriptCommand>& commands() const { return commands_; }
  // The script time after its last command: the first input poll at or after it ends the run.
  uint64_t end_ns() const { return end_ns_; }

 private:
  std::string file_;
  std::vector<ScriptCommand> commands_;
  uint64_t end_ns_ = 0;
};

}  // namespace hosts
