// Pic: the 8259 interrupt controller.
#include "platform/devices/pic.h"

namespace platform {

Pic::Pic(PortBus& bus) : ports_(bus.Register(0x20, 0x21, this)) {}

int Pic::Deliverable() const {
  for (int irq = 0; irq < 8; ++irq) {
    uint8_t bit = uint8_t(1u << irq);
    if (isr_ & bit) return -1;  // same or higher priority still in service
    if ((irr_ & bit) && !(imr_ & bit)) return irq;
  }
  return -1;
}

bool Pic::HasDeliverable() const { return Deliverable() >= 0; }

int Pic::Acknowledge() {
  int irq = Deliverable();
  if (irq < 0) return -1;
  uint8_t bit = uint8_t(1u << irq);
  irr_ &= uint8_t(~bit);
  isr_ |= bit;
  return kVectorBase + irq;
}

uint8_t Pic::PortRead(uint16_t port) { return port == 0x21 ? imr_ : irr_; }

void Pic::PortWrite(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    imr_ = value;
    return;
  }
  if (value == 0x20) {
    for (int irq = 0; irq < 8; ++irq) {
      uint8_t bit = uint8_t(1u << irq);
      if (isr_ & bit) {
        isr_ &= uint8_t(~bit);
        break;
      }
    }
  }
}

}  // namespace platform
