// KeyboardController: the 8042 keyboard controller.
#include "platform/devices/keyboard_controller.h"

namespace platform {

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

void KeyboardController::Refill() {
  if (output_full_ || !enabled_ || queue_.empty()) return;
  output_ = queue_.front();
  queue_.pop_front();
  output_full_ = true;
  pic_.Raise(1);
  if (irq_raised_) irq_raised_();
}

uint8_t KeyboardController::PortRead(uint16_t port) {
  if (port == 0x64) return output_full_ ? 0x01 : 0x00;
  uint8_t scan = output_.scan;
  current_ascii_ = output_.ascii;
  output_full_ = false;
  Refill();
  return scan;
}

void KeyboardController::PortWrite(uint16_t port, uint8_t value) {
  if (port != 0x64) return;
  if (value == 0xAD) enabled_ = false;
  if (value == 0xAE) {
    enabled_ = true;
    Refill();
  }
}

}  // namespace platform
