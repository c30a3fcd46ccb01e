// Fuzzes image buttons: parts 1 and 2 are the two GFX pictures; part 0 places the button and
// picks the key colour. Both states are drawn and the box is hit over a grid.
#include <cstdint>

#include "fuzz/fuzz_rig.h"
#include "reader/graphics/image_button.h"
#include "reader/graphics/pointer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Parts parts(data, size);
  fuzz::FuzzRig rig(parts.Param(5) >> 5);
  platform::Dos& dos = rig.machine.dos();
  rig.OpenLibrary({{"B0.GFX", parts[1]}, {"B1.GFX", parts[2]}});
  reader::Pointer pointer(rig.display);
  reader::ImageButton button;
  try {
    const uint16_t x = uint16_t(parts.Param(0) | parts.Param(1) << 8);
    const uint16_t y = uint16_t(parts.Param(2) | parts.Param(3) << 8);
    reader::LoadButton(rig.library, dos, common::CountedString<12>("B0.GFX"),
                       common::CountedString<12>("B1.GFX"), x, y, parts.Param(4), button);
    for (uint8_t state = 0; state <= 3; ++state) reader::DrawButton(rig.display, state, button);
    for (uint32_t hy = 0; hy < 65536; hy += 251)
      for (uint32_t hx = 0; hx < 65536; hx += 257) {
        pointer.PointerSaveUnder[0] = uint8_t(hx + hy);
        reader::ButtonHit(dos, pointer, uint16_t(hx), uint16_t(hy), button);
      }
    reader::ButtonHit(dos, pointer, x, y, button);
    reader::ButtonHit(dos, pointer, uint16_t(x + 1), uint16_t(y + 1), button);
    reader::FreeButton(dos, button);
    reader::FreeButton(dos, button);
  } catch (const platform::ProcessExit&) {
  }
  return 0;
}
