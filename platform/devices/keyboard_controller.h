// KeyboardController: the 8042 with its keyboard, as the BIOS and the player's handler use it.
//
//   port 60h  read: the scan code in the output buffer (reading empties it)
//   port 64h  read: status  bit 0 output buffer full, bit 1 input buffer full (0: commands
//                   are taken at once), bit 2 system flag (set after the self-test)
//             write: command  ADh disable the keyboard, AEh enable it (others ignored)
// A byte entering the output buffer raises IRQ 1. While the keyboard is disabled, host keys
// wait in the keyboard's own queue.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/devices/pic.h"
#include "platform/pc/ports.h"

namespace platform {

class KeyboardController : public PortDevice {
 public:
  // `irq_raised` tells the machine that an interrupt may now be deliverable.
  KeyboardController(PortBus& bus, Pic& pic, std::function<void()> irq_raised);

  // A key from the host: its make code, then its break code (make | 80h). `ascii` is the
  // character the BIOS should store for it (0 for extended keys); the BIOS keyboard
  // handler reads it with current_ascii() after reading port 60h.
  void HostKey(uint8_t scan, uint8_t ascii);
  uint8_t current_ascii() const { return current_ascii_; }
  bool enabled() const { return enabled_; }
  bool output_full() const { return output_full_; }
  size_t queued() const { return queue_.size(); }

  // A controller that never takes a command: status bit 1 stays set (a hung 8042).
  void Jam(bool jammed) { jammed_ = jammed; }

  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  struct Byte {
    uint8_t scan;
    uint8_t ascii;
  };
  void Refill();
  void Put(Byte b);

  Pic& pic_;
  std::function<void()> irq_raised_;
  std::deque<Byte> queue_;
  Byte output_{0, 0};
  bool output_full_ = false;
  bool enabled_ = true;
  bool jammed_ = false;
  uint8_t current_ascii_ = 0;
  PortRegistration data_, status_;
};

}  // namespace platform
