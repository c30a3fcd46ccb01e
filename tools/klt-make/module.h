// Music modules: the text score compiler and the check of module files against what the
// reader's loader and player do with them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/klt-make/diagnostics.h"
#include "tools/klt-make/source_files.h"

namespace tools::make {

// Compiles a score (see docs/authoring.md) to a 4-channel, 31-instrument module. `load`
// reads the files of wav= options. Throws CompileError; findings collect warnings.
std::vector<uint8_t> CompileScore(std::string_view text, const std::string& file, const FileLoader& load,
                                  Findings& findings);

// What the reader makes of a module file. `fatal` is set when the reader's loader cannot
// load it at all (the reader then ends); findings are what would sound wrong.
struct ModuleReport {
  std::string fatal;
  Findings findings;
};
ModuleReport CheckModule(std::span<const uint8_t> bytes, const SourcePos& where);

// How long the song plays before it comes back to a position it has played (or ends), in
// seconds of the player's clock: 312 timer interrupts of 15909 a second per tick, speed 10
// until an Fxx, Bxx and Dxx followed. 0 for a file too short to hold a header.
double SongSeconds(std::span<const uint8_t> bytes);

}  // namespace tools::make
