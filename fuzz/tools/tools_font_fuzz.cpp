// Fuzz target: BDF and PSF fonts parsed and built into a font record, and the record back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/klt-make/bitmap_font.h"

// First byte: even = BDF text, odd = PSF bytes; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tools::make;
  if (size < 1) return 0;
  std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    BitmapFont font = (data[0] & 1) ? ParsePsf(file, "f.psf") : ParseBdf(file, "f.bdf");
    FontBuild build = BuildFontRecord(font, "f");
    if (build.record.size() != kFontRecordBytes) std::abort();
    // A record comes back as BDF that builds the same cell and glyphs. (The name may not:
    // an empty one reads back as the FONT line, '"' as '\''; export then keeps the record raw.)
    std::string bdf = WriteBdf(FontFromRecord(build.record));
    FontBuild again = BuildFontRecord(ParseBdf(bdf, "again.bdf"), "again");
    if (!std::equal(again.record.begin() + 52, again.record.end(), build.record.begin() + 52, build.record.end()))
      std::abort();
  } catch (const CompileError&) {
  }
  return 0;
}
