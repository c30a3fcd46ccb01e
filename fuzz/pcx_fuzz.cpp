// Fuzzes LoadPcx: part 0 chooses where, how large and with which palette handling, part 1
// is the picture, taken from the library or (parameter bit) from a plain file on C:.
#include <cstdint>

#include "fuzz/fuzz_rig.h"
#include "reader/graphics/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Parts parts(data, size);
  fuzz::FuzzRig rig(parts.Param(13) >> 5);
  reader::PcxLoader loader(rig.display, rig.library);
  const bool fromFile = parts.Param(0) & 1;
  if (fromFile)
    rig.WriteFile("PIC.PCX", parts[1]);
  else
    rig.OpenLibrary({{"PIC.PCX", parts[1]}});
  // Positions on, at the edge of and off the screen; scales up to 4 (a large scale only
  // multiplies the work of every pixel: a big picture at scale 255 is slow, not wrong).
  static constexpr uint16_t kX[] = {0, 36, 799, 1200, 65535};
  static constexpr uint16_t kY[] = {0, 44, 599, 700, 65535};
  static constexpr uint8_t kScale[] = {1, 0, 2, 3, 4};
  static constexpr uint8_t kMode[] = {255, 0, 1, 3};
  try {
    for (size_t pass = 0; pass < 2; ++pass) {
      const uint8_t p = parts.Param(1 + pass * 6);
      uint16_t result = 0;
      loader.LoadPcx(result, common::CountedString<255>("PIC.PCX"), kX[p % 5], kY[(p / 5) % 5],
                     parts.Param(2 + pass * 6), parts.Param(3 + pass * 6), kMode[(p >> 5) & 3],
                     parts.Param(4 + pass * 6), parts.Param(5 + pass * 6),
                     kScale[parts.Param(6 + pass * 6) % 5]);
    }
  } catch (const platform::ProcessExit&) {
  }
  return 0;
}
