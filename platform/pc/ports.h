// PortBus: the I/O port space. Devices register handlers for port ranges (RAII).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/zeroed_table.h"

namespace platform {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t PortRead(uint16_t port) = 0;
  virtual void PortWrite(uint16_t port, uint8_t value) = 0;
};

class PortBus;

// Removes its handler from the bus when destroyed.
class PortRegistration {
 public:
  PortRegistration() = default;
  PortRegistration(PortBus* bus, uint16_t first, uint16_t last, PortDevice* device);
  PortRegistration(PortRegistration&& other) noexcept;
  PortRegistration& operator=(PortRegistration&& other) noexcept;
  PortRegistration(const PortRegistration&) = delete;
  PortRegistration& operator=(const PortRegistration&) = delete;
  ~PortRegistration();

 private:
  void Release();
  PortBus* bus_ = nullptr;
  uint16_t first_ = 0, last_ = 0;
  PortDevice* device_ = nullptr;
};

// Raw port access: no timing. Programs go through Machine::In/Out, which add the bus cost.
// An unclaimed port reads FFh and ignores writes.
class PortBus {
 public:
  uint8_t In(uint16_t port) {
    PortDevice* d = handlers_[port];
    return d ? d->PortRead(port) : 0xFF;
  }
  void Out(uint16_t port, uint8_t value) {
    if (recording_) [[unlikely]] recorded_.push_back({port, value});
    if (PortDevice* d = handlers_[port]) d->PortWrite(port, value);
  }

  PortDevice* DeviceAt(uint16_t port) const { return handlers_[port]; }

  [[nodiscard]] PortRegistration Register(uint16_t first, uint16_t last, PortDevice* device) {
    return PortRegistration(this, first, last, device);
  }

  // Every Out, in order, for tests that assert port sequences. Off unless enabled.
  struct Write {
    uint16_t port;
    uint8_t value;
    friend bool operator==(const Write&, const Write&) = default;
  };
  void RecordWrites(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  std::vector<Write>& recorded() { return recorded_; }

 private:
  friend class PortRegistration;
  ZeroedTable<PortDevice*> handlers_{0x10000};  // a slot per port
  bool recording_ = false;
  std::vector<Write> recorded_;
};

}  // namespace platform
