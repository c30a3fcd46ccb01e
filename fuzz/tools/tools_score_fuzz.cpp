// Fuzz target: the score compiler, the module check and song length, and WAV import.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/klt-make/instruments.h"
#include "tools/klt-make/module.h"

// First byte % 3: 0 = score text, 1 = module bytes, 2 = WAV bytes (rate from the second byte).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tools::make;
  if (size < 2) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::span<const uint8_t> bytes(data + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        Findings findings;
        // wav= paths resolve in a folder that is not there.
        SourceFiles files("/nonexistent-klt-fuzz");
        std::vector<uint8_t> module = CompileScore(text, "s.score", files.LoaderFor("s.score"), findings);
        ModuleReport report = CheckModule(module, {"s.score", 0});
        if (!report.fatal.empty()) std::abort();  // a compiled score always loads
        (void)SongSeconds(module);
        break;
      }
      case 1: {
        (void)CheckModule(bytes, {"m.mod", 0});
        (void)SongSeconds(bytes);
        break;
      }
      case 2: {
        std::vector<uint8_t> wav(data + 2, data + size);
        int rate = 1000 + data[1] * 100;
        (void)ReadSound(wav, rate, {"w.wav", 0});
        break;
      }
    }
  } catch (const CompileError&) {
  }
  return 0;
}
