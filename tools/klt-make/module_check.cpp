// Checks a module file the way the reader's loader reads it and its player plays it.
#include <algorithm>
#include <cstdio>
#include <map>

#include "reader/music/tables.h"
#include "tools/klt-make/module.h"

namespace tools::make {

namespace {

// A module file is examined as raw bytes, with two-byte numbers stored high byte first.
// CheckModule first settles what the loader would read, returning early with a fatal message when
// it cannot load the file, and then looks through the cells of the loaded patterns for effects
// that would sound wrong. SongSeconds is independent of it: it follows the order list and its
// jumps and adds up ticks, and it copes with files that CheckModule would reject.
unsigned Be16(std::span<const uint8_t> b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }

std::string Where(size_t pattern, size_t row, size_t channel) {
  return "pattern " + std::to_string(pattern) + ", row " + std::to_string(row) + ", channel " + std::to_string(channel + 1);
}

std::string Hex3(unsigned effect, unsigned param) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%X%02X", effect, param);
  return buf;
}

}  // namespace

ModuleReport CheckModule(std::span<const uint8_t> b, const SourcePos& where) {
  ModuleReport report;
  auto note = [&](const std::string& m) { report.findings.push_back({where, m}); };
  // The header reads below have no checks of their own and rely on this one.
  if (b.size() < 1084) {
    report.fatal = "a module of " + std::to_string(b.size()) + " bytes is shorter than the 1084-byte header";
    return report;
  }
  unsigned songLength = b[950];
  if (songLength == 255) {
    report.fatal = "a song length of 255 stops the reader (range check)";
    return report;
  }
  if (songLength == 0) note("the song length is 0");
  if (songLength > 128) note("a song length of " + std::to_string(songLength) + ": the order list has 128 positions");
  // The loader stores as many patterns as the highest number of all 128 positions asks for.
  unsigned patterns = 0;
  // Pattern numbers start at 0, so a highest number of 5 means 6 patterns. Positions past the song
  // length count too. The highest number accepted is 62.
  for (unsigned i = 0; i < 128; ++i) patterns = std::max(patterns, unsigned(b[952 + i]) + 1);
  if (patterns > 63) {
    report.fatal = "the order list names pattern " + std::to_string(patterns - 1) + ": the reader loads at most 63 patterns";
    return report;
  }
  // Sample lengths as the loader converts them: a count of 8000h words or more ends it.
  size_t sampleBytes = 0;
  std::vector<unsigned> lengths(31, 0);
  bool stopped = false;
  // Instrument 31 is left out, so its length stays 0 and adds nothing to the size needed.
  for (size_t i = 0; i < 30 && !stopped; ++i) {
    size_t at = 20 + i * 30;
    unsigned words = Be16(b, at + 22), loopStart = Be16(b, at + 26), loopLength = Be16(b, at + 28);
    if (words >= 0x8000 || loopStart >= 0x8000 || loopLength >= 0x8000) {
      note("instrument " + std::to_string(i + 1) + " has a length of 32768 words or more: the reader drops it and every instrument after it");
      stopped = true;
      // The bad value may be in the loop fields alone; the sample's own length then still counts
      // towards the bytes read.
      if (words < 0x8000) lengths[i] = words * 2;
      break;
    }
    lengths[i] = words * 2;
    // Loop values are in words, lengths[i] in bytes. With 100 words, start 60 and length 50, the
    // loop ends at byte 220 of 200. A loop length of 0 or 1 means no loop.
    if (loopLength > 1 && (loopStart + loopLength) * 2 > lengths[i])
      note("instrument " + std::to_string(i + 1) + " loops past the end of its sample");
  }
  for (unsigned l : lengths) sampleBytes += l;
  if (Be16(b, 20 + 30 * 30 + 22) != 0) note("instrument 31 has a sample: the reader does not load it");
  size_t need = 1084 + size_t(patterns) * 1024 + sampleBytes;
  // Two patterns and 200 sample bytes need 1084 + 2048 + 200 = 3332 bytes. Extra bytes are
  // accepted. The cell loop below depends on this check to stay inside the file.
  if (b.size() < need) {
    report.fatal = "the reader reads " + std::to_string(need) + " bytes of this module, it has " + std::to_string(b.size());
    return report;
  }

  std::map<unsigned, std::pair<std::string, int>> ignored;  // effect -> first place, count
  bool jump = false;
  auto cellAt = [&](size_t p, size_t r, size_t c) { return 1084 + p * 1024 + r * 16 + c * 4; };
  for (size_t p = 0; p < patterns; ++p) {
    for (size_t r = 0; r < 64; ++r) {
      for (size_t c = 0; c < 4; ++c) {
        size_t at = cellAt(p, r, c);
        // The instrument number is split over two bytes: 10h in the first and 5Ch in the third
        // give instrument 15h, with effect C.
        unsigned instrument = (b[at] & 0xF0) | (b[at + 2] >> 4);
        unsigned period = (unsigned(b[at]) << 8 | b[at + 1]) & 0x0FFF;
        unsigned effect = b[at + 2] & 0x0F, param = b[at + 3];
        if (instrument == 31) note("instrument 31 at " + Where(p, r, c) + ": the reader has no instrument 31");
        switch (effect) {
          case 0x0:
            // A zero parameter means no effect at all, and a zero period would divide by zero
            // below.
            if (param && period) {
              unsigned step = 57600 / period;
              unsigned i = 0;
              while (i < reader::StepTable.size() && step > reader::StepTable[i]) ++i;
              if (i + (param >> 4) + (param & 15) >= reader::StepTable.size())
                note("arpeggio " + Hex3(effect, param) + " at " + Where(p, r, c) +
                     " climbs past the top of the player's three octaves");
            }
            break;
          case 0xB:
            jump = true;
            break;
          case 0xC:
            if (param > 64) note("volume " + Hex3(effect, param) + " at " + Where(p, r, c) + " is above 64: the player makes it 0");
            break;
          case 0xF:
            if (param == 0) note("speed F00 at " + Where(p, r, c) + ": every row then lasts 256 ticks");
            break;
          case 0xA:
          case 0xD:
            break;
          default: {
            auto& slot = ignored[effect];
            // The count starts at 0 when the map creates the slot, so just the first place is
            // kept. Three uses give one finding that ends in "and 2 more".
            if (slot.second++ == 0) slot.first = Hex3(effect, param) + " at " + Where(p, r, c);
          }
        }
      }
    }
  }
  for (const auto& [effect, info] : ignored) {
    std::string more = info.second > 1 ? " and " + std::to_string(info.second - 1) + " more" : "";
    note("effect " + info.first + more + ": the player ignores effects other than 0, A, B, C, D and F");
  }
  if (!jump) note("the song has no position jump (Bxx): what the player does after its last position is not defined");
  return report;
}

double SongSeconds(std::span<const uint8_t> b) {
  if (b.size() < 1084) return 0;
  unsigned songLength = std::min<unsigned>(b[950], 128);
  std::vector<bool> played(128, false);
  unsigned position = 0, speed = 10;
  uint64_t ticks = 0;
  // The range test must come first: a jump can name a position up to 255, while played has 128
  // elements.
  while (position < songLength && !played[position]) {
    played[position] = true;
    unsigned next = position + 1;
    size_t base = 1084 + size_t(b[952 + position]) * 1024;
    for (unsigned row = 0; row < 64; ++row) {
      bool leave = false;
      // The player reads channel 4 first, so the jump of the lowest channel wins.
      for (int c = 3; c >= 0; --c) {
        size_t at = base + row * 16 + size_t(c) * 4;
        // Cells past the end of the file count as empty, but their rows still take time.
        if (at + 3 >= b.size()) continue;
        unsigned effect = b[at + 2] & 0x0F, param = b[at + 3];
        // A speed applies from its own row on, as the ticks are added after the row is read.
        // Values above 31 count as 31.
        if (effect == 0xF) speed = std::min(param, 31u);
        if (effect == 0xB) next = param;
        // Dxx only ends the pattern: its parameter is not used, and the next position starts at
        // row 0.
        leave |= effect == 0xB || effect == 0xD;
      }
      ticks += speed == 0 ? 256 : speed;
      if (leave) break;
    }
    position = next;
  }
  // One full pattern at speed 10 is 640 ticks, about 12.55 seconds.
  return double(ticks) * 312.0 / 15909.0;
}

}  // namespace tools::make
