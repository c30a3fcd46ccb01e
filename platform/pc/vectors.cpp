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

HandlerRegistration InterruptVectors::Install(InterruptHandler handler, BlockHandler block) {
  if (entries_.empty()) entries_.resize(kHandlerOffsets);
  for (uint32_t tries = 0; tries < kHandlerOffsets; ++tries) {
    FarPtr address{next_offset_, kHandlerSegment};
    next_offset_ = uint16_t((next_offset_ + 1) % kHandlerOffsets);
    if (address.offset == 0 || entries_[address.offset]) continue;
    memory_.Write8(address.Linear(), 0xCF);  // IRET
    entries_[address.offset] = std::make_unique<Entry>(Entry{std::move(handler), std::move(block)});
    return HandlerRegistration(this, address);
  }
  throw std::length_error("no free handler address");
}

InterruptVectors::Entry* InterruptVectors::Find(FarPtr target) const {
  const uint32_t linear = target.Linear();
  if (linear <= kHandlerBase || linear - kHandlerBase >= entries_.size()) return nullptr;
  Entry* e = entries_[linear - kHandlerBase].get();
  return e && !e->removed ? e : nullptr;
}

void InterruptVectors::Remove(FarPtr address) {
  std::unique_ptr<Entry>& slot = entries_[address.Linear() - kHandlerBase];
  if (slot && slot->running > 0)
    slot->removed = true;  // released when its call returns
  else
    slot.reset();
}

bool InterruptVectors::CallFar(FarPtr target, Registers& regs) {
  Entry* e = Find(target);
  if (!e) return false;
  struct Running {
    InterruptVectors& owner;
    Entry& entry;
    uint32_t slot;
    ~Running() {
      if (--entry.running == 0 && entry.removed) owner.entries_[slot].reset();
    }
  } running{*this, *e, target.Linear() - kHandlerBase};
  ++e->running;
  e->handler(regs);
  return true;
}

const BlockHandler* InterruptVectors::BlockFormAt(FarPtr target) const {
  const Entry* e = Find(target);
  return e && e->block ? &e->block : nullptr;
}

}  // namespace platform
