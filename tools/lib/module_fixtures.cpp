// Module fixtures: tracker modules built from readable descriptions.
#include "tools/lib/module_fixtures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tools {

namespace {

// Turns a readable song description into the bytes of a module file. Row splits a line of text at
// the bars, Cell parses each piece, and PeriodOf looks the note up in the tables here; malformed
// text ends in std::invalid_argument through Bad. BuildModule then writes header and patterns into
// a zeroed buffer at fixed offsets and appends the sample data. It shares StoredPatternCount with
// SampleDataOffset, so both agree on where the samples begin.
constexpr std::array<uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};
// Same order as the twelve periods of one octave row above, since PeriodOf uses the index here as
// the column there.
constexpr std::array<std::string_view, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};

// Being noreturn lets PeriodOf end in a call to it without a return value.
[[noreturn]] void Bad(std::string_view what, std::string_view text) {
  throw std::invalid_argument(std::string(what) + ": \"" + std::string(text) + "\"");
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

uint32_t Hex(std::string_view digits, std::string_view context) {
  if (digits.empty()) Bad("empty number", context);
  uint32_t v = 0;
  for (char ch : digits) {
    int d = 0;
    if (ch >= '0' && ch <= '9') {
      d = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      d = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
      d = ch - 'a' + 10;
    } else {
      Bad("not a hex digit", context);
    }
    v = v * 16 + uint32_t(d);
  }
  return v;
}

void PutBe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}

// Writes no terminator and no padding: the buffer is already zero, and a text may fill its field
// to the last place.
void PutText(std::vector<uint8_t>& out, size_t at, std::string_view text, size_t places) {
  if (text.size() > places) Bad("text too long", text);
  std::copy(text.begin(), text.end(), out.begin() + long(at));
}

}  // namespace

uint16_t PeriodOf(std::string_view note) {
  if (note == "---") return 0;
  if (note.size() != 3 || note[2] < '1' || note[2] > '3') Bad("not a note", note);
  // "A#2" matches name 10 in the second octave, so index 1 * 12 + 10 = 22 gives 240.
  for (size_t i = 0; i < kNoteNames.size(); ++i)
    if (note.substr(0, 2) == kNoteNames[i]) return kPeriods[size_t(note[2] - '1') * 12 + i];
  Bad("not a note", note);
}

ModuleCell Cell(std::string_view text) {
  std::vector<std::string_view> parts;
  std::string_view rest = Trim(text);
  while (!rest.empty()) {
    size_t end = rest.find_first_of(" \t");
    parts.push_back(rest.substr(0, end));
    // Trimming the remainder swallows runs of blanks, so no empty part is ever pushed.
    rest = end == std::string_view::npos ? std::string_view{} : Trim(rest.substr(end));
  }
  if (parts.size() != 3) Bad("a cell is note, instrument and effect", text);
  ModuleCell cell;
  // A leading '#' cannot be mistaken for a note, because sharps carry theirs in second place.
  if (!parts[0].empty() && parts[0][0] == '#') {
    uint32_t period = Hex(parts[0].substr(1), text);
    // A stored cell has only 12 bits for the period.
    if (period > 0xFFF) Bad("period above FFFh", text);
    cell.period = uint16_t(period);
  } else {
    cell.period = PeriodOf(parts[0]);
  }
  if (parts[1] != "..") {
    if (parts[1].size() != 2) Bad("instrument is two hex digits", text);
    cell.instrument = uint8_t(Hex(parts[1], text));
  }
  if (parts[2] != "...") {
    if (parts[2].size() != 3) Bad("effect is three hex digits", text);
    uint32_t e = Hex(parts[2], text);
    // "C40" is 0xC40: effect 0xC, and the low byte 0x40 as the parameter.
    cell.effect = uint8_t(e >> 8);
    cell.param = uint8_t(e);
  }
  return cell;
}

ModuleRow Row(std::string_view text) {
  ModuleRow row{};
  std::string_view rest = text;
  for (size_t c = 0;; ++c) {
    // Tested before the piece is looked at, so even a blank fifth piece, as after a trailing bar,
    // is refused.
    if (c == 4) Bad("a row has at most four cells", text);
    size_t bar = rest.find('|');
    std::string_view part = Trim(rest.substr(0, bar));
    if (!part.empty() && part != "...") row[c] = Cell(part);
    if (bar == std::string_view::npos) break;
    rest = rest.substr(bar + 1);
  }
  return row;
}

ModulePattern& ModulePattern::Set(int row, std::string_view text) {
  if (row < 0 || row >= 64) Bad("row out of 0..63", text);
  // Row throws before the assignment, so a bad text leaves the old row in place.
  rows[size_t(row)] = Row(text);
  return *this;
}

ModuleSample SampleOf(std::vector<int8_t> data, uint16_t loopStart, uint16_t loopLength, uint8_t volume) {
  ModuleSample s;
  s.data = std::move(data);
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  s.volume = volume;
  return s;
}

// Goes by the orders and patterns given, not by songLength. Orders {0, 2} with one pattern give
// max(1, 3) = 3; with no orders and no patterns the result is still 1.
size_t StoredPatternCount(const ModuleDescription& module) {
  uint8_t highest = 0;
  for (uint8_t p : module.orders) highest = std::max(highest, p);
  return std::max(module.patterns.size(), size_t(highest) + 1);
}

size_t SampleDataOffset(const ModuleDescription& module) {
  return kModuleHeaderBytes + StoredPatternCount(module) * kModulePatternBytes;
}

std::vector<uint8_t> BuildModule(const ModuleDescription& module) {
  if (module.samples.size() > kModuleSampleSlots) throw std::invalid_argument("more than 31 samples");
  if (module.orders.size() > 128) throw std::invalid_argument("more than 128 order positions");
  if (module.tag.size() != 4) Bad("the tag is four characters", module.tag);

  size_t patterns = StoredPatternCount(module);
  // Zero bytes are what an empty cell encodes to, so patterns that are stored but not given need
  // no further work.
  std::vector<uint8_t> out(kModuleHeaderBytes + patterns * kModulePatternBytes, 0);
  PutText(out, 0, module.title, 20);
  for (size_t i = 0; i < kModuleSampleSlots; ++i) {
    size_t at = 20 + i * 30;
    if (i >= module.samples.size()) {
      // An unused slot still gets loop length 1, the value for no loop; its other fields stay
      // zero.
      PutBe16(out, at + 28, 1);
      continue;
    }
    const ModuleSample& s = module.samples[i];
    PutText(out, at, s.name, 22);
    // Rounds up to whole words, matching the pad byte appended below: 3 bytes count as 2 words. A
    // given lengthWords replaces only this field, not the data.
    PutBe16(out, at + 22, s.lengthWords.value_or(uint16_t((s.data.size() + 1) / 2)));
    out[at + 25] = s.volume;
    PutBe16(out, at + 26, s.loopStart);
    PutBe16(out, at + 28, s.loopLength);
  }
  out[950] = module.songLength.value_or(uint8_t(module.orders.size()));
  out[951] = 127;
  std::copy(module.orders.begin(), module.orders.end(), out.begin() + 952);
  std::copy(module.tag.begin(), module.tag.end(), out.begin() + 1080);

  for (size_t p = 0; p < module.patterns.size(); ++p) {
    for (size_t r = 0; r < 64; ++r) {
      for (size_t c = 0; c < 4; ++c) {
        const ModuleCell& cell = module.patterns[p].rows[r][c];
        // A cell takes 4 bytes and a row 16, so 64 rows fill the 1024 bytes of a pattern.
        size_t at = kModuleHeaderBytes + p * kModulePatternBytes + r * 16 + c * 4;
        // Instrument 12h, period 1ACh, effect C and parameter 40h become 11 AC 2C 40: the
        // instrument's high nibble shares a byte with the top period bits, its low nibble with the
        // effect.
        out[at] = uint8_t((cell.instrument & 0xF0) | ((cell.period >> 8) & 0x0F));
        out[at + 1] = uint8_t(cell.period);
        out[at + 2] = uint8_t(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F));
        out[at + 3] = cell.param;
      }
    }
  }
  // The buffer ends exactly at SampleDataOffset here, so appending puts the first sample there.
  for (const ModuleSample& s : module.samples) {
    for (int8_t v : s.data) out.push_back(uint8_t(v));
    if (s.data.size() % 2) out.push_back(0);
  }
  return out;
}

std::vector<int8_t> SquareWave(int samplesPerCycle, int cycles, int8_t amplitude) {
  std::vector<int8_t> out;
  out.reserve(size_t(samplesPerCycle) * size_t(cycles));
  for (int c = 0; c < cycles; ++c)
    for (int i = 0; i < samplesPerCycle; ++i)
      out.push_back(i < samplesPerCycle / 2 ? amplitude : int8_t(-amplitude));
  return out;
}

std::vector<int8_t> SineWave(int samplesPerCycle, int cycles, int8_t amplitude) {
  std::vector<int8_t> out;
  out.reserve(size_t(samplesPerCycle) * size_t(cycles));
  for (int c = 0; c < cycles; ++c) {
    for (int i = 0; i < samplesPerCycle; ++i) {
      // The phase starts again from i in each cycle, so the cycles are identical. Four samples at
      // amplitude 100 give 0, 100, 0, -100.
      double phase = 2 * std::numbers::pi * i / samplesPerCycle;
      out.push_back(int8_t(std::lround(amplitude * std::sin(phase))));
    }
  }
  return out;
}

}  // namespace tools
