// ImageButton: a two-state control drawn from two GFX pictures kept in DOS heap blocks.
#pragma once

#include <cstdint>

#include "common/counted_string.h"
#include "platform/dos/dos.h"

namespace common {
class Library;
}

namespace reader {

class Display;
class Pointer;

struct ImageButton {
  uint16_t size1 = 0;                // byte size of image1 (0: the library lacked it)
  uint16_t size2 = 0;
  platform::HeapBlock image1;        // ScreenBlock of state 1, owned by the button
  platform::HeapBlock image2;        // ScreenBlock of state 2
  uint8_t keyColour = 0;
  uint16_t x = 0, y = 0;
};

// Reads both pictures whole from the library into heap blocks. A picture the library does
// not hold, or whose entry is larger than 65535 bytes or smaller than its own width x height
// + 4, leaves that half without a picture.
void LoadButton(common::Library& library, platform::Dos& dos,
                const common::CountedString<12>& name1, const common::CountedString<12>& name2,
                uint16_t x, uint16_t y, uint8_t keyColour, ImageButton& button);
// As LoadButton, but each picture is taken only when the largest free block holds it, checked
// as it is taken (first fit); when one does not fit, what was taken is given back, the button
// is left as it was and the answer is false.
bool LoadButtonIfRoom(common::Library& library, platform::Dos& dos,
                      const common::CountedString<12>& name1,
                      const common::CountedString<12>& name2, uint16_t x, uint16_t y,
                      uint8_t keyColour, ImageButton& button);
// Draws picture 1 (state 1, 0 and above 2) or picture 2 (state 2); a missing one draws nothing.
// The heap bytes are reached through display.machine().dos().
void DrawButton(Display& display, uint8_t state, const ImageButton& button);
// True when (x, y) lies in the box of picture 1 (inclusive at both ends) and the pixel under
// the pointer's hot spot is not keyColour. No picture 1: no hit.
bool ButtonHit(platform::Dos& dos, const Pointer& pointer, uint16_t x, uint16_t y,
               const ImageButton& button);
// Gives both blocks back with the sizes they were taken with; a second call does nothing.
void FreeButton(platform::Dos& dos, ImageButton& button);

}  // namespace reader
