// TextUi key reader: keys from int 16h and mouse moves and clicks from int 33h as key codes.
#include "installer/textui/text_ui.h"
#include "platform/machine.h"

namespace installer {

namespace {
constexpr int kCentreColumn = 40;
constexpr int kCentreRow = 13;
constexpr int kCellPixels = 8;
constexpr uint32_t kClickSettleMs = 200;
constexpr uint16_t kBeepHz = 500;
constexpr uint32_t kBeepMs = 50;
constexpr uint32_t kPitInputHz = 1193180;  // the divisor base of the Pascal sound routine
}  // namespace

// A mouse counts when the vector 33h offset is set and the driver's reset answers.
void TextUi::DetectMouse() {
  mousePresent_ = false;
  if (machine_.memory().Read16(0x33 * 4) == 0) return;
  platform::Registers r;
  r.ax = 0x0000;
  machine_.Int(0x33, r);
  mousePresent_ = r.ax != 0;
}

KeyCode TextUi::ReadKeyCode() {
  platform::Registers r;
  if (mousePresent_) {
    r = {};
    r.ax = 0x0004;
    r.cx = kCentreColumn * kCellPixels - 1;
    r.dx = kCentreRow * kCellPixels - 1;
    machine_.Int(0x33, r);
  }
  KeyCode event = 0;
  while (true) {
    if (mousePresent_) {
      r = {};
      r.ax = 0x0003;
      machine_.Int(0x33, r);
      const uint16_t buttons = r.bx & 7;  // left 1, right 2, middle 4: a click is one alone
      const int column = r.cx / kCellPixels + 1, row = r.dx / kCellPixels + 1;
      if (buttons == 1 || buttons == 2) {
        event = buttons == 1 ? LeftClick : RightClick;
        machine_.Delay(kClickSettleMs);
        platform::Registers p;
        do {  // until that button's press counter reads 0
          p = {};
          p.ax = 0x0005;
          p.bx = buttons == 1 ? 0 : 1;
          machine_.Int(0x33, p);
        } while (p.bx != 0);
      }
      if (row >= kCentreRow + 2)
        event = MouseDown;
      else if (row <= kCentreRow - 2)
        event = MouseUp;
      else if (column >= kCentreColumn + 2)
        event = MouseRight;
      else if (column <= kCentreColumn - 2)
        event = MouseLeft;
    }
    if (event != 0) return event;  // a waiting key stays for the next call
    r = {};
    r.set_ah(0x01);
    r.zero = true;  // a keyboard service that does not answer reads as no key
    machine_.Int(0x16, r);
    if (!r.zero) break;
  }
  while (true) {
    r = {};
    r.set_ah(0x00);
    machine_.Int(0x16, r);
    if (r.al() != 0) return r.al();
    if (std::optional<KeyCode> code = ExtendedKeyCode(r.ah())) return *code;
    // A dropped extended key: read the next key (without polling the mouse again).
  }
}

// Counter 2 in mode 3 at 500 Hz, gated to the speaker through port 61h bits 0 and 1.
void TextUi::Beep() {
  const uint16_t divisor = uint16_t(kPitInputHz / kBeepHz);
  machine_.Out(0x43, 0xB6);
  machine_.Out(0x42, uint8_t(divisor & 0xFF));
  machine_.Out(0x42, uint8_t(divisor >> 8));
  machine_.Out(0x61, uint8_t(machine_.In(0x61) | 0x03));
  machine_.Delay(kBeepMs);
  machine_.Out(0x61, uint8_t(machine_.In(0x61) & 0xFC));
}

}  // namespace installer
