// FrameStyle: the five frame styles of the installer's screen, by their code page 437 characters.
#pragma once

#include <cstdint>

namespace installer {

// A style number: 0 blank, 1 single, 2 double, 3 double verticals, 4 double horizontals;
// any other value v draws the character v all round.
using FrameStyle = uint8_t;

struct FrameCharacters {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
  friend bool operator==(const FrameCharacters&, const FrameCharacters&) = default;
};

//   style  corners (tl tr bl br)   horizontal  vertical
//   0      blanks                  blank       blank
//   1      DA BF C0 D9  ┌ ┐ └ ┘    C4 ─        B3 │
//   2      C9 BB C8 BC  ╔ ╗ ╚ ╝    CD ═        BA ║
//   3      D6 B7 D3 BD  ╓ ╖ ╙ ╜    C4 ─        BA ║
//   4      D5 B8 D4 BE  ╒ ╕ ╘ ╛    CD ═        B3 │
constexpr FrameCharacters FrameCharactersOf(FrameStyle style) {
  switch (style) {
    case 0: return {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    case 1: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case 3: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    case 4: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    default: return {style, style, style, style, style, style};
  }
}

}  // namespace installer
