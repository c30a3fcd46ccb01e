// KeyboardController: the 8042 keyboard controller.
#include "platform/devices/keyboard_controller.h"

namespace platform {

// Feeds host keys to the guest one byte at a time. HostKey queues bytes, Refill moves the front
// one into the output buffer when that is empty and the keyboard enabled, and Put raises the
// interrupt. Reading port 60h or enabling the keyboard pulls the next byte.
KeyboardController::KeyboardController(PortBus& bus, Pic& pic, std::function<void()> irq_raised)
    : pic_(pic),
      irq_raised_(std::move(irq_raised)),
      data_(bus.Register(0x60, 0x60, this)),
      status_(bus.Register(0x64, 0x64, this)) {}

void KeyboardController::HostKey(uint8_t scan, uint8_t ascii) {
  queue_.push_back({scan, ascii});
  queue_.push_back({uint8_t(scan | 0x80), 0});
  Refill();
}

void KeyboardController::Put(Byte b) {
  output_ = b;
  output_full_ = true;
  pic_.Raise(1);
  if (irq_raised_) irq_raised_();
}

void KeyboardController::Refill() {
  if (output_full_ || !enabled_ || queue_.empty()) return;
  Byte b = queue_.front();
  queue_.pop_front();
  Put(b);
}

uint8_t KeyboardController::PortRead(uint16_t port) {
  if (port == 0x64) return uint8_t(0x04 | (jammed_ ? 0x02 : 0) | (output_full_ ? 0x01 : 0));
  // Copied before Refill, which may overwrite output_ with the next byte; output_full_ must also
  // be cleared first, or Refill would return early.
  uint8_t scan = output_.scan;  // an empty buffer gives the last byte again
  current_ascii_ = output_.ascii;
  output_full_ = false;
  Refill();
  return scan;
}

void KeyboardController::PortWrite(uint16_t port, uint8_t value) {
  if (port != 0x64 || jammed_) return;
  switch (value) {
    case 0xAD:
      // Stops only further refills; a byte already in the output buffer stays readable.
      enabled_ = false;
      break;
    case 0xAE:
      enabled_ = true;
      Refill();
      break;
    default:
      break;
  }
}

}  // namespace platform
