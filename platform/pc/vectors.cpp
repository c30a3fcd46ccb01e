// InterruptVectors: the vector table and its host callables.
#include "platform/pc/vectors.h"

#include <stdexcept>

namespace platform {

HandlerRegistration& HandlerRegistration::operator=(HandlerRegistration&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    address_ = other.address_;
    other.owner_ = nullptr;
  }
  return *this;
}

void HandlerRegistration::Release() {
  if (owner_) owner_->Remove(address_);
  owner_ = nullptr;
}

HandlerRegistration InterruptVectors::Install(InterruptHandler handler) {
  for (uint32_t tries = 0; tries < kHandlerOffsets; ++tries) {
    FarPtr address{next_offset_, kHandlerSegment};
    next_offset_ = uint16_t((next_offset_ + 1) % kHandlerOffsets);
    if (address.offset == 0 || handlers_.count(address.Linear())) continue;
    memory_.Write8(address.Linear(), 0xCF);  // IRET
    handlers_.emplace(address.Linear(), std::move(handler));
    return HandlerRegistration(this, address);
  }
  throw std::length_error("no free handler address");
}

bool InterruptVectors::CallFar(FarPtr target, Registers& regs) {
  auto it = handlers_.find(target.Linear());
  if (it == handlers_.end()) return false;
  InterruptHandler handler = it->second;  // the handler may uninstall itself
  handler(regs);
  return true;
}

}  // namespace platform
