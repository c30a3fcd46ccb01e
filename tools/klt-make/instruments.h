// Instruments of a score: synthesised waveforms and drums, or WAV recordings, as the signed
// 8-bit samples of a module.
//
// Tuning: the player plays a sample at 3579546 / period bytes a second, so a looped cycle of
// 32 bytes sounds C4 (261 Hz) at note C-2 (period 428), and a one-shot recording of 8363
// bytes a second plays at its own pitch at C-2.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/klt-make/diagnostics.h"
#include "tools/klt-make/source_files.h"

namespace tools::make {

struct SampleData {
  std::vector<int8_t> data;  // even length
  int loopStart = 0;         // bytes
  int loopLength = 0;        // bytes; 0 = no loop
};

// Options of one "instrument" line (key=value words). `load` reads wav= files.
// Throws CompileError naming `where` for unknown or out-of-range options.
SampleData MakeInstrument(const std::map<std::string, std::string>& options, const FileLoader& load,
                          const SourcePos& where);

// Reads a sound file (WAV in its PCM, float and extensible forms, FLAC, Ogg Vorbis, AIFF and
// whatever else libsndfile reads) as mono signed 8-bit at `rate` (0: the file's own rate),
// resampled with an anti-alias filter. Throws CompileError at `where`.
std::vector<int8_t> ReadSound(const std::vector<uint8_t>& bytes, int rate, const SourcePos& where);

}  // namespace tools::make
