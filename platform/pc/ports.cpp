// PortBus: the I/O port space.
#include "platform/pc/ports.h"

#include <stdexcept>

namespace platform {

// Claims a range of port slots in the bus for as long as the registration lives, with moves
// handing the claim on.
PortRegistration::PortRegistration(PortBus* bus, uint16_t first, uint16_t last, PortDevice* device)
    : bus_(bus), first_(first), last_(last), device_(device) {
  // The 32-bit counter lets a range ending at FFFF finish; a 16-bit one would wrap to 0.
  for (uint32_t p = first; p <= last; ++p) {
    if (bus_->handlers_[p]) throw std::logic_error("port already claimed");
    bus_->handlers_[p] = device;
  }
}

PortRegistration::PortRegistration(PortRegistration&& other) noexcept { *this = std::move(other); }

PortRegistration& PortRegistration::operator=(PortRegistration&& other) noexcept {
  if (this != &other) {
    Release();
    bus_ = other.bus_;
    first_ = other.first_;
    last_ = other.last_;
    device_ = other.device_;
    // Leaves the source without a bus, so its destructor does not free the ports just taken over.
    other.bus_ = nullptr;
  }
  return *this;
}

PortRegistration::~PortRegistration() { Release(); }

void PortRegistration::Release() {
  if (!bus_) return;
  for (uint32_t p = first_; p <= last_; ++p)
    if (bus_->handlers_[p] == device_) bus_->handlers_[p] = nullptr;
  bus_ = nullptr;
}

}  // namespace platform
