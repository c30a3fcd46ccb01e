// The text score: instruments, patterns of note cells, and the order they play in.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>

#include "tools/klt-make/instruments.h"
#include "tools/klt-make/module.h"
#include "tools/klt-make/text_lines.h"
#include "tools/lib/module_fixtures.h"

namespace tools::make {

namespace {

// Turns a text score into the bytes of a module in two passes. The first reads the text line by
// line, sending each line to the pattern, instrument, order or setting it belongs to, and collects
// errors so that several can be reported together. The second starts only if there were none: it
// numbers the patterns in order of first play, then writes the speed and the jump back into free
// effect slots. The speed goes in before the loop, because the loop may copy a pattern that must
// carry it.
struct PatternSource {
  ModulePattern pattern;
  SourcePos where;
  bool used = false;
};

// Accepts v only if stoi consumes all of it, so "12x" fails with 2 of 3 characters used. Text
// without a number, or one too large for int, makes stoi throw; that is swallowed so that every
// failure ends in the same message with the allowed range.
int ParseInt(const std::string& v, int lo, int hi, const SourcePos& where, const std::string& what) {
  try {
    size_t used = 0;
    int n = std::stoi(v, &used);
    if (used == v.size() && n >= lo && n <= hi) return n;
  } catch (const std::exception&) {
  }
  throw CompileError(where, what + " '" + v + "': a number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

// Takes any octave digit, so that C-7 counts as a note here and ParseCell can answer with the
// octaves allowed. The '-' or '#' in second place keeps notes apart from hex effects such as A04.
bool IsNote(const std::string& t) {
  return t.size() == 3 && std::strchr("ABCDEFG", std::toupper(uint8_t(t[0]))) && (t[1] == '-' || t[1] == '#') &&
         t[2] >= '0' && t[2] <= '9';
}

bool IsHex(char c) { return std::isxdigit(uint8_t(c)) != 0; }

// Sorts the words of one cell by their shape, in any order, with at most one note, instrument and
// effect. "C-2 1 047" gives the period of C-2, instrument 1, and effect 0 with parameter 0x47.
ModuleCell ParseCell(const std::string& text, const SourcePos& where) {
  ModuleCell cell;
  bool haveNote = false, haveInstrument = false, haveEffect = false;
  for (std::string t : SplitWords(text)) {
    // Placeholders leave their field at its default; without this test they would reach the error
    // at the end of the loop.
    if (t == "---" || t == "..." || t == ".." || t == ".") continue;
    if (IsNote(t)) {
      if (haveNote) throw CompileError(where, "two notes in one cell: '" + text + "'");
      haveNote = true;
      t[0] = char(std::toupper(uint8_t(t[0])));
      try {
        cell.period = PeriodOf(t);
      } catch (const std::exception&) {
        throw CompileError(where, "note " + t + ": scores use octaves 1 to 3 (C-1 to B-3), the player's range");
      }
      continue;
    }
    if (t == "off") {
      if (haveEffect) throw CompileError(where, "'off' is effect C00 and the cell has an effect already");
      haveEffect = true;
      cell.effect = 0xC;
      cell.param = 0;
      continue;
    }
    // Length separates instruments from effects made of digits: "10" is instrument 10, while "010"
    // is effect 0 with parameter 0x10.
    if (t.size() <= 2 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      if (haveInstrument) throw CompileError(where, "two instruments in one cell: '" + text + "'");
      haveInstrument = true;
      cell.instrument = uint8_t(ParseInt(t, 1, 30, where, "instrument"));
      continue;
    }
    if (t.size() == 3 && IsHex(t[0]) && IsHex(t[1]) && IsHex(t[2])) {
      if (haveEffect) throw CompileError(where, "two effects in one cell: '" + text + "'");
      haveEffect = true;
      // The three characters are known to be hex digits, so neither stoul call can throw.
      unsigned e = unsigned(std::stoul(t.substr(0, 1), nullptr, 16));
      if (e != 0x0 && e != 0xA && e != 0xB && e != 0xC && e != 0xD && e != 0xF)
        throw CompileError(where, "effect " + t + ": the player knows only 0 (arpeggio), A (volume slide), "
                                  "B (position jump), C (volume), D (pattern break) and F (speed)");
      cell.effect = uint8_t(e);
      cell.param = uint8_t(std::stoul(t.substr(1), nullptr, 16));
      // The parameter is hex: F1F is 31 and passes, F20 is 32 and is refused.
      if (e == 0xF && cell.param > 31)
        throw CompileError(where, "speed " + t + ": the player's speeds are F01 to F1F (ticks per row)");
      if (e == 0xC && cell.param > 64) throw CompileError(where, "volume " + t + ": volumes go up to C40 (64)");
      continue;
    }
    throw CompileError(where, "'" + t + "' in a cell: a note (C-2, F#3, ---), an instrument (1 to 30) or an effect (A04, 047, off)");
  }
  return cell;
}

// The row where the pattern stops when played: the first with a break or jump, else 63.
int EndRow(const ModulePattern& p) {
  // A break or jump in any channel counts, since the rows after it are not played. With a D effect
  // in row 15 the result is 15, and a jump back put in row 63 would never be reached.
  for (int r = 0; r < 64; ++r)
    for (const ModuleCell& c : p.rows[size_t(r)])
      if (c.effect == 0xB || c.effect == 0xD) return r;
  return 63;
}

// Puts an effect into the first channel of the row whose effect slot is free.
bool PutEffect(ModuleRow& row, uint8_t effect, uint8_t param) {
  for (ModuleCell& c : row) {
    // Effect 0 with a parameter is an arpeggio, so a slot is free only when both are zero. If all
    // channels are taken the row stays unchanged and the caller must report it.
    if (c.effect == 0 && c.param == 0) {
      c.effect = effect;
      c.param = param;
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<uint8_t> CompileScore(std::string_view text, const std::string& file, const FileLoader& load,
                                  Findings& findings) {
  ModuleDescription module;
  module.samples.resize(30);
  // Indexed by the instrument's own number, 1 to 30; element 0 is unused.
  std::vector<bool> haveInstrument(31, false);
  std::map<std::string, PatternSource> patterns;
  std::vector<std::pair<std::string, SourcePos>> order;
  // The speed stays empty unless the score sets it, but the loop starts as 0: a score without a
  // loop line jumps back to its first position, and only "loop none" lets it end.
  std::optional<int> speed, loop = 0;
  SourcePos speedWhere, loopWhere;
  // Points into the patterns map, whose elements keep their address when others are added, or to
  // scratch.
  PatternSource* current = nullptr;
  PatternSource scratch;

  TextLines lines(text);
  std::string line;
  int number = 0;
  ErrorList errors;
  // Each line runs in its own lambda, so a return inside ends that line only.
  while (lines.Next(line, number) && !errors.Full()) errors.Line([&] {
    SourcePos where{file, number};
    // A '#' starts a comment only at the beginning of the line or after a space or tab. In "0 |
    // F#3 1 # lead" the first one belongs to the note and the second cuts the line.
    size_t hash = line.find('#');
    while (hash != std::string::npos && hash > 0 && line[hash - 1] != ' ' && line[hash - 1] != '\t') hash = line.find('#', hash + 1);
    std::string body = Trim(hash == std::string::npos ? line : line.substr(0, hash));
    if (body.empty()) return;
    auto words = SplitWords(body);
    const std::string& key = words[0];
    if (std::isdigit(uint8_t(key[0]))) {
      if (!current) throw CompileError(where, "a row outside a pattern: begin one with 'pattern NAME'");
      size_t bar = body.find('|');
      // Without a bar, substr takes the whole body, so a row number alone is valid and changes
      // nothing.
      std::string rowText = Trim(body.substr(0, bar));
      int row = ParseInt(rowText, 0, 63, where, "row");
      std::vector<std::string> cells;
      while (bar != std::string::npos) {
        size_t next = body.find('|', bar + 1);
        cells.push_back(body.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
        bar = next;
      }
      if (cells.size() > 4) throw CompileError(where, "a row has four channels, this one " + std::to_string(cells.size()));
      // Only the channels written on the line are set. If a row number comes twice, the later line
      // replaces those channels and leaves the others.
      for (size_t c = 0; c < cells.size(); ++c) current->pattern.rows[size_t(row)][c] = ParseCell(cells[c], where);
      return;
    }
    // Any line that is not a row closes the pattern, so rows after, say, a title line need a new
    // pattern line first.
    current = nullptr;
    if (key == "title") {
      module.title = Trim(body.substr(5)).substr(0, 20);
    } else if (key == "speed") {
      if (words.size() != 2) throw CompileError(where, "speed N: ticks per row, 1 to 31");
      speed = ParseInt(words[1], 1, 31, where, "speed");
      speedWhere = where;
    } else if (key == "loop") {
      if (words.size() != 2) throw CompileError(where, "loop N (an order position from 0) or loop none");
      // Only a rough limit, as order lines may still follow; the real length is checked after the
      // whole text is read.
      loop = words[1] == "none" ? std::nullopt : std::optional<int>(ParseInt(words[1], 0, 127, where, "loop"));
      loopWhere = where;
    } else if (key == "instrument") {
      if (words.size() < 3) throw CompileError(where, "instrument N NAME options...");
      int n = ParseInt(words[1], 1, 30, where, "instrument");
      if (haveInstrument[size_t(n)]) throw CompileError(where, "instrument " + words[1] + " is defined twice");
      // Marked before the instrument is built, so a second definition is reported even when the
      // first one fails.
      haveInstrument[size_t(n)] = true;
      std::map<std::string, std::string> options;
      int volume = 64;
      for (size_t i = 3; i < words.size(); ++i) {
        std::string k, v;
        if (!SplitOption(words[i], k, v)) throw CompileError(where, "'" + words[i] + "': instrument options are key=value");
        // The volume belongs to the module's sample entry; the other options go to MakeInstrument,
        // the last value winning if a key is repeated.
        if (k == "volume") volume = ParseInt(v, 0, 64, where, "volume");
        else options[k] = v;
      }
      SampleData s = MakeInstrument(options, load, where);
      ModuleSample& m = module.samples[size_t(n - 1)];
      m.name = words[2].substr(0, 22);
      m.data = std::move(s.data);
      m.volume = uint8_t(volume);
      // Modules count loops in 16-bit words: a start of 20 and a length of 40 samples become 10
      // and 20. A length of one word at 0 means no loop.
      m.loopStart = uint16_t(s.loopLength ? s.loopStart / 2 : 0);
      m.loopLength = uint16_t(s.loopLength ? s.loopLength / 2 : 1);
    } else if (key == "order") {
      // Gives the default loop a line to blame; a loop line, before or after, takes precedence.
      if (order.empty() && loopWhere.file.empty()) loopWhere = where;
      for (size_t i = 1; i < words.size(); ++i) order.push_back({words[i], where});
    } else if (key == "pattern") {
      // The rows of a pattern in error go to a scratch pattern, not to "outside a pattern".
      current = &scratch;
      if (words.size() != 2) throw CompileError(where, "pattern NAME (one word)");
      if (patterns.count(words[1])) throw CompileError(where, "pattern '" + words[1] + "' is defined twice");
      current = &patterns[words[1]];
      current->where = where;
    } else {
      throw CompileError(where, "unknown line '" + key + "' (title, speed, loop, instrument, order, pattern, or a row)");
    }
  });
  errors.ThrowIfAny();
  SourcePos end{file, number};
  if (order.empty()) throw CompileError(end, "the score has no 'order' line");
  // Index 127 is the 128th position, the first one too many.
  if (order.size() > 127) throw CompileError(order[127].second, "the order holds at most 127 positions");

  // Patterns are numbered as the order first plays them.
  std::map<std::string, uint8_t> numbers;
  // The order "a b a" stores two patterns and the positions 0, 1, 0. A pattern that is never
  // played gets no number and stays out of the module.
  for (const auto& [name, where] : order) {
    auto it = patterns.find(name);
    if (it == patterns.end()) throw CompileError(where, "the order plays pattern '" + name + "', which is not defined");
    it->second.used = true;
    if (!numbers.count(name)) {
      numbers[name] = uint8_t(module.patterns.size());
      module.patterns.push_back(it->second.pattern);
    }
    module.orders.push_back(numbers[name]);
  }
  for (const auto& [name, p] : patterns)
    if (!p.used) findings.push_back({p.where, "pattern '" + name + "' is never played"});

  if (speed) {
    ModulePattern& first = module.patterns[module.orders[0]];
    bool set = false;
    // A speed effect already in row 0 wins over the speed line.
    for (const ModuleCell& c : first.rows[0]) set |= c.effect == 0xF;
    if (!set && !PutEffect(first.rows[0], 0xF, uint8_t(*speed)))
      throw CompileError(speedWhere, "row 0 of the first pattern has no free effect for the speed");
  }
  if (loop) {
    if (*loop >= int(order.size()))
      throw CompileError(loopWhere, "loop " + std::to_string(*loop) + ": the order has positions 0 to " + std::to_string(order.size() - 1));
    // The last position jumps back; a pattern that also plays elsewhere gets a copy for it.
    uint8_t lastNumber = module.orders.back();
    // A jump in a shared pattern would fire the first time it plays. With "a b a" and loop 0 the
    // positions 0, 1, 0 become 0, 1, 2, where 2 is a copy of a that alone gets the jump.
    if (std::count(module.orders.begin(), module.orders.end(), lastNumber) > 1) {
      module.patterns.push_back(module.patterns[lastNumber]);
      module.orders.back() = uint8_t(module.patterns.size() - 1);
    }
    // Taken after the push_back above, which may move the patterns in memory.
    ModulePattern& last = module.patterns[module.orders.back()];
    ModuleRow& row = last.rows[size_t(EndRow(last))];
    // A jump the score itself has in this row is kept, whatever the loop says.
    bool hasJump = std::any_of(row.begin(), row.end(), [](const ModuleCell& c) { return c.effect == 0xB; });
    if (!hasJump && !PutEffect(row, 0xB, uint8_t(*loop)))
      throw CompileError(loopWhere, "the last row of the song has no free effect for the jump back");
  }
  // Checked last, so that the copy made for the loop counts too.
  if (module.patterns.size() > 63)
    throw CompileError(end, "the song has " + std::to_string(module.patterns.size()) + " patterns; the player loads at most 63");
  return BuildModule(module);
}

}  // namespace tools::make
