// Batch: the batch interpreter and its table of programs.
#include "platform/dos/batch.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The cast matters for bytes of 80h and up: toupper takes an int, and a negative char passed to it
// is undefined behaviour.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsDelimiter(s.front())) s.remove_prefix(1);
  return s;
}

// Takes off blanks and tabs only, while TrimLeft also drops commas, semicolons and equals signs.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The first word of `s` (up to a delimiter or a switch) and what follows it.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view s) {
  s = TrimLeft(s);
  size_t end = 0;
  while (end < s.size() && !IsDelimiter(s[end]) && s[end] != '/') ++end;
  // The rest keeps the delimiter or slash that ended the word: "PROG/X 1" gives "PROG" and "/X 1",
  // and "ECHO  hi" leaves both spaces for Echo to count.
  return {s.substr(0, end), s.substr(end)};
}

// Unlike FirstWord, a slash does not end a word here: "a,b /x/y" gives "a", "b" and "/x/y". Runs
// of delimiters count as one, so no word is empty.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  for (;;) {
    s = TrimLeft(s);
    if (s.empty()) return words;
    size_t end = 0;
    while (end < s.size() && !IsDelimiter(s[end])) ++end;
    words.emplace_back(s.substr(0, end));
    s.remove_prefix(end);
  }
}

// A ProcessExit thrown by the host (the script ran out, no display) rather than a program.
struct HostEnded {
  ProcessExit exit;
};

// Puts itself between the machine and its host while a program of the batch runs, so that
// the end of a program and the end of the whole run can be told apart.
class BatchHost : public Host {
 public:
  explicit BatchHost(Host& inner) : inner_(inner) {}
  void Idle(Machine& machine, WaitKind kind, uint64_t deadline_ns) override {
    try {
      inner_.Idle(machine, kind, deadline_ns);
    } catch (const ProcessExit& e) {
      // HostEnded is not a ProcessExit, so it passes the catch in Program, which would otherwise
      // take it for the program's own end and go on with the next line. Other exceptions pass
      // through unchanged.
      throw HostEnded{e};
    }
  }

 private:
  Host& inner_;
};

class Interpreter {
 public:
  Interpreter(Machine& machine, const ProgramTable& programs, std::vector<std::string> lines)
      : machine_(machine), dos_(machine.dos()), programs_(programs), lines_(std::move(lines)) {}

  // next_ moves on before the line runs, so the position a GOTO stores is not stepped over
  // afterwards.
  int Run() {
    while (!ended_ && next_ < lines_.size()) Line(lines_[next_++]);
    return errorlevel_;
  }

 private:
  void Say(std::string_view text) { dos_.WriteStdout(std::string(text) + "\r\n"); }

  void Line(std::string_view text) {
    text = TrimLeft(text);
    if (text.empty() || text.front() == ':') return;
    bool quiet = text.front() == '@';
    if (quiet) text = TrimLeft(text.substr(1));
    if (TrimRight(text).empty()) return;
    // Echoing comes before the command runs, so an ECHO OFF without @ still shows itself.
    if (echo_ && !quiet) Say(dos_.GetCurrentDir() + ">" + std::string(text));
    Command(text);
  }

  void Command(std::string_view text) {
    auto [word, rest] = FirstWord(text);
    std::string verb = Upper(word);
    if (verb == "REM") return;
    // The text starts right after the dot with its case and spacing kept; "ECHO." alone prints an
    // empty line.
    if (verb.starts_with("ECHO.")) return Say(text.substr(text.find('.') + 1));
    if (verb == "ECHO") return Echo(rest);
    if (verb == "GOTO") return Goto(FirstWord(rest).first);
    if (verb == "IF") return If(rest);
    Program(word, rest);
  }

  void Echo(std::string_view rest) {
    // Further blanks belong to the text: "ECHO  hi" prints " hi".
    std::string_view said = rest.empty() ? rest : rest.substr(1);  // one separator
    std::string word = Upper(TrimRight(TrimLeft(rest)));
    if (word == "OFF") {
      echo_ = false;
    } else if (word == "ON") {
      echo_ = true;
    } else if (word.empty()) {
      Say(echo_ ? "ECHO is on" : "ECHO is off");
    } else {
      Say(said);
    }
  }

  void Goto(std::string_view label) {
    if (!label.empty() && label.front() == ':') label.remove_prefix(1);
    // DOS compares the first eight characters of a label.
    std::string wanted = Upper(label.substr(0, 8));
    // The search covers the whole batch from the top, so jumps go backwards as well as forwards,
    // and the first of several equal labels wins.
    for (size_t i = 0; i < lines_.size(); ++i) {
      std::string_view l = TrimLeft(lines_[i]);
      if (l.empty() || l.front() != ':') continue;
      std::string name = Upper(FirstWord(l.substr(1)).first.substr(0, 8));
      // An empty label matches nothing, not even a line holding just a colon, and so ends the
      // batch.
      if (!wanted.empty() && name == wanted) {
        next_ = i + 1;
        // DOS read the batch again from its disk at each jump: time passes, and a loop of
        // jumps stays a place where the host can end the run (a closed window, Ctrl+C).
        machine_.Delay(1);
        return;
      }
    }
    Say(kLabelNotFound);
    ended_ = true;
  }

  void If(std::string_view rest) {
    auto [first, after] = FirstWord(rest);
    bool negate = Upper(first) == "NOT";
    if (negate) std::tie(first, after) = FirstWord(after);
    auto [number, command] = FirstWord(after);
    int n = 0;
    bool numeric = !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    // At most five digits keep n at 99999 or below, so the sum below cannot overflow an int.
    if (Upper(first) != "ERRORLEVEL" || !numeric || number.size() > 5 || TrimLeft(command).empty()) {
      Say("Syntax error");
      return;
    }
    for (char c : number) n = n * 10 + (c - '0');
    // With errorlevel_ 3, "IF ERRORLEVEL 2" runs its command and "IF NOT ERRORLEVEL 2" does not.
    // Going through Command lets the command be a GOTO or another IF.
    if ((errorlevel_ >= n) != negate) Command(TrimLeft(command));
  }

  // Tests for the file by opening it. The open mode is shared state in dos_, so the previous value
  // is put back whether or not the open works.
  bool FileThere(const std::string& name) {
    DosFile file;
    uint8_t mode = dos_.file_mode;
    dos_.file_mode = 0;
    bool there = dos_.Reset(file, name, 1) == 0;
    dos_.file_mode = mode;
    if (there) dos_.Close(file);
    return there;
  }

  void Program(std::string_view word, std::string_view rest) {
    std::string name = Upper(word);
    std::vector<std::string> candidates;
    if (name.find('.') != std::string::npos)
      candidates = {name};
    else
      candidates = {name + ".COM", name + ".EXE"};
    std::optional<std::string> found;
    // The order of the candidates decides: with both files present, .COM is taken before .EXE.
    for (const std::string& c : candidates)
      if (!found && FileThere(c)) found = c;
    // Neither this message nor the next one touches errorlevel_; a later IF still sees the code of
    // the last program that ran.
    if (!found) return Say(kBadCommand);
    const ProgramTable::Entry* entry = programs_.Find(*found);
    if (!entry) return Say("Cannot run " + *found + ": not one of this system's programs");

    dos_.BeginProgram(Words(rest));
    // Stays 0 when the program simply returns instead of throwing ProcessExit.
    int code = 0;
    try {
      (*entry)(machine_);
    } catch (const ProcessExit& e) {
      code = e.code;
      if (!e.report.empty()) Say(e.report);
    }
    // Exit codes keep their low byte: 256 becomes 0, 257 becomes 1.
    errorlevel_ = code & 0xFF;
  }

  Machine& machine_;
  Dos& dos_;
  const ProgramTable& programs_;
  std::vector<std::string> lines_;
  // Index into lines_ of the line to run next.
  size_t next_ = 0;
  int errorlevel_ = 0;
  bool echo_ = true;
  bool ended_ = false;
};

// The lines of a batch file: up to an end-of-file byte, CR LF or LF ended.
std::vector<std::string> SplitLines(std::string_view text) {
  // Without a 1Ah byte find gives npos, and substr then keeps the whole text.
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // A last line without LF still counts, while a final LF adds no empty line after it.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// Keys are stored in upper case, which Find relies on; adding a name again replaces its entry.
void ProgramTable::Add(std::string_view base_name, Entry entry) {
  entries_[Upper(base_name)] = std::move(entry);
}

const ProgramTable::Entry* ProgramTable::Find(std::string_view file_name) const {
  // With no backslash or colon, npos + 1 wraps to 0 and the whole name is kept; "C:\BIN\KLT93.EXE"
  // becomes "KLT93.EXE".
  std::string name = Upper(file_name.substr(file_name.find_last_of("\\:") + 1));
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot);
    if (ext != ".COM" && ext != ".EXE") return nullptr;
    name.resize(dot);
  }
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

int RunBatch(Machine& machine, std::string_view path, const ProgramTable& programs) {
  Dos& dos = machine.dos();
  DosFile file;
  uint8_t mode = dos.file_mode;
  dos.file_mode = 0;
  int error = dos.Reset(file, path, 1);
  dos.file_mode = mode;
  if (error) throw ProcessExit{error, "Batch file missing: " + std::string(path)};
  const uint32_t size = dos.FileSize(file);
  if (size > kMaxBatchBytes) {
    dos.Close(file);
    throw ProcessExit{dos_error::kDiskRead, "Batch file too large: " + std::string(path)};
  }
  std::string text(size, '\0');
  size_t at = 0;
  while (at < text.size()) {
    // The count is 16 bits wide, so larger files take several reads: 100000 bytes come as 65535
    // and 34465.
    uint16_t n = uint16_t(std::min<size_t>(text.size() - at, 0xFFFF));
    uint16_t got = 0;
    dos.BlockRead(file, std::span(reinterpret_cast<uint8_t*>(text.data() + at), n), n, &got);
    at += got;
    if (got < n) break;  // the file shrank while read: what was there
  }
  text.resize(at);
  dos.Close(file);

  Host* outer = machine.host();
  std::optional<BatchHost> wrapper;
  if (outer) wrapper.emplace(*outer);
  // Declared after wrapper and so destroyed before it: the machine gets its outer host back, on
  // return or exception, before the BatchHost it pointed to is gone.
  struct Restore {
    Machine& m;
    Host* h;
    ~Restore() { m.set_host(h); }
  } restore{machine, outer};
  if (wrapper) machine.set_host(&*wrapper);
  try {
    return Interpreter(machine, programs, SplitLines(text)).Run();
  } catch (const HostEnded& e) {
    // Unwrapped again, so the caller sees the host's own ProcessExit.
    throw e.exit;
  }
}

}  // namespace platform
