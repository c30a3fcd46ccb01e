// PickListSettings and LineInputSettings: the blocks that steer the pick list and the field.
//
// The caller fills them before a call; they keep their values between calls.
#pragma once

#include <cstdint>

#include "installer/textui/frame_style.h"
#include "installer/textui/key_code.h"

namespace installer {

struct PickListSettings {
  uint8_t itemWidth = 0;   // width of the text column; 0 = longest item + 1
  uint8_t rowCount = 0;    // visible rows; 0 = 10
  uint8_t leftColumn = 0;  // 0 = centred on the 80 columns
  uint8_t topRow = 0;      // 0 = row 7
  FrameStyle frameStyle = 1;
  uint8_t frameForeground = 14, frameBackground = 1;  // frame and scroll marks
  uint8_t itemForeground = 7, itemBackground = 1;     // inside and unselected lines
  uint8_t highlightForeground = 15, highlightBackground = 4;
  uint8_t leftPointer = 0x10;   // ►
  uint8_t rightPointer = 0x11;  // ◄
  bool escAllowed = true;       // Esc or RightClick ends the list
  KeySet exitKeys{Enter};       // keys that end the list with a choice

  // The start values; a monochrome screen takes white or grey on black.
  static PickListSettings AtStart(bool monochrome);
};

struct CursorShape {
  uint8_t start, end;  // scan lines
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

struct LineInputSettings {
  uint8_t fillCharacter = 0xFA;  // · in the cells the text does not fill
  bool beepOnRefusedKey = true;
  bool escAllowed = true;
  bool insertAtStart = false;  // overwrite mode at the start of an input
  KeySet exitKeys{Enter};
  uint8_t fieldForeground = 0, fieldBackground = 7;
  uint8_t promptForeground = 15, promptBackground = 0;
  uint8_t boxForeground = 15, boxBackground = 0;
  CursorShape overwriteCursor{6, 7};
  CursorShape insertCursor{4, 7};

  static LineInputSettings AtStart(bool monochrome);
};

inline PickListSettings PickListSettings::AtStart(bool monochrome) {
  PickListSettings s;
  if (monochrome) {
    s.frameForeground = 15, s.frameBackground = 0;
    s.itemForeground = 7, s.itemBackground = 0;
    s.highlightForeground = 15, s.highlightBackground = 0;
  }
  return s;
}

inline LineInputSettings LineInputSettings::AtStart(bool monochrome) {
  LineInputSettings s;
  if (monochrome) {
    s.overwriteCursor = {12, 13};
    s.insertCursor = {8, 13};
  }
  return s;
}

}  // namespace installer
