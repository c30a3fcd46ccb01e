// Module fixtures: 31-instrument, 4-channel tracker modules built from readable descriptions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr size_t kModuleHeaderBytes = 1084;
inline constexpr size_t kModulePatternBytes = 1024;
inline constexpr size_t kModuleSampleSlots = 31;

// The format's periods for the three octaves "C-1" (856) to "B-3" (113), sharps as "C#2";
// "---" is 0 (no note). Throws std::invalid_argument for anything else.
uint16_t PeriodOf(std::string_view note);

struct ModuleCell {
  uint8_t instrument = 0;  // 0 = none
  uint16_t period = 0;     // 0 = none; 12 bits
  uint8_t effect = 0;      // 0..15
  uint8_t param = 0;
  friend bool operator==(const ModuleCell&, const ModuleCell&) = default;
};

// One cell written as the trackers show it: note, instrument (two hex digits), effect and
// parameter (three hex digits), e.g. "C-2 01 C40", "--- 00 B05", "--- .. ..." (empty).
// A note may also be a raw period in hex ("#1AC"). Throws std::invalid_argument.
ModuleCell Cell(std::string_view text);

using ModuleRow = std::array<ModuleCell, 4>;
// Up to four cells separated by '|', channel 1 first ("C-2 01 000 | --- .. ... | ..."); the
// cells not given, and those written "..." or left blank, are empty.
ModuleRow Row(std::string_view text);

struct ModulePattern {
  std::array<ModuleRow, 64> rows{};
  // Sets row `row` from Row(text); returns *this for chaining.
  ModulePattern& Set(int row, std::string_view text);
};

struct ModuleSample {
  std::vector<int8_t> data;  // signed 8-bit PCM; an odd length is padded with one 0
  uint16_t loopStart = 0;    // words
  uint16_t loopLength = 1;   // words; 1 = no loop
  uint8_t volume = 64;
  std::string name;          // at most 22 characters
  // Header words when they should differ from the data (a lying header); the data is
  // stored as given either way.
  std::optional<uint16_t> lengthWords;
};

// A sample of `data` looping over words [loopStart, loopStart + loopLength) (1 = no loop).
ModuleSample SampleOf(std::vector<int8_t> data, uint16_t loopStart = 0, uint16_t loopLength = 1,
                      uint8_t volume = 64);

struct ModuleDescription {
  std::string title;                   // at most 20 characters
  std::vector<ModuleSample> samples;   // instruments 1, 2, ... (at most 31)
  std::vector<uint8_t> orders;         // order positions from 0 (at most 128; the rest 0)
  std::optional<uint8_t> songLength;   // default: orders.size()
  // Patterns 0, 1, ...; as many are stored as the highest pattern number of all 128 order
  // positions asks for, or more when more are given; missing ones are empty.
  std::vector<ModulePattern> patterns;
  std::string tag = "M.K.";            // four characters at 1080
};

// The module file: header, patterns, then the samples' bytes in instrument order.
std::vector<uint8_t> BuildModule(const ModuleDescription& module);
// Number of patterns BuildModule stores, and where the first sample's bytes begin.
size_t StoredPatternCount(const ModuleDescription& module);
size_t SampleDataOffset(const ModuleDescription& module);

// Waveforms for samples: `cycles` periods of `samplesPerCycle` bytes each.
std::vector<int8_t> SquareWave(int samplesPerCycle, int cycles, int8_t amplitude);
std::vector<int8_t> SineWave(int samplesPerCycle, int cycles, int8_t amplitude);

}  // namespace tools
