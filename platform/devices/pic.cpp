// Pic: the 8259 interrupt controller.
#include "platform/devices/pic.h"

namespace platform {

Pic::Pic(PortBus& bus) : ports_(bus.Register(0x20, 0x21, this)) {}

uint8_t Pic::PortRead(uint16_t port) {
  if (port == 0x21) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::PortWrite(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    if (init_words_left_ > 0) {
      if (init_words_left_ == 2 || !expect_icw4_) vector_base_ = value & 0xF8;  // ICW2
      --init_words_left_;
      return;
    }
    imr_ = value;
    return;
  }
  if (value & 0x10) {  // ICW1: single controller assumed (no ICW3)
    expect_icw4_ = value & 0x01;
    init_words_left_ = expect_icw4_ ? 2 : 1;
    imr_ = 0;
    isr_ = 0;
    irr_ = 0;
    read_isr_ = false;
    return;
  }
  if (value & 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = value & 0x01;
    return;
  }
  switch (value & 0xE0) {  // OCW2
    case 0x20:  // non-specific EOI: the lowest set bit is the highest priority
      isr_ = uint8_t(isr_ & (isr_ - 1));
      break;
    case 0x60:  // specific EOI
      isr_ &= uint8_t(~(1u << (value & 7)));
      break;
    default:  // rotations and priority commands: not modelled
      break;
  }
}

}  // namespace platform
