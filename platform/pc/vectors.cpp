// InterruptVectors: the vector table and its host callables.
#include "platform/pc/vectors.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

// Gives host callables far addresses in one segment and runs them when such an address is called.
// Install picks a free offset and returns a registration, whose release takes the entry out again.
// CallFar and BlockFormAt both look entries up through Find, which hides those already removed. An
// entry removed during its own call stays allocated until the outermost call returns.
// Registrations keep a plain pointer to the table, so the table must outlive them.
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

InterruptVectors::~InterruptVectors() {
  for (uint32_t slot = 0; slot < used_end_; ++slot) delete entries_[slot];
}

HandlerRegistration InterruptVectors::Install(InterruptHandler handler, BlockHandler block) {
  for (uint32_t tries = 0; tries < kHandlerOffsets; ++tries) {
    FarPtr address{next_offset_, kHandlerSegment};
    // The search goes on from the last address given, so a freed offset is reused only after the
    // others have had their turn. The first Install skips offset 0 and returns 1.
    next_offset_ = uint16_t((next_offset_ + 1) % kHandlerOffsets);
    if (address.offset == 0 || entries_[address.offset]) continue;
    memory_.Write8(address.Linear(), 0xCF);  // IRET
    entries_[address.offset] = new Entry{std::move(handler), std::move(block)};
    used_end_ = std::max(used_end_, uint32_t(address.offset) + 1);
    return HandlerRegistration(this, address);
  }
  throw std::length_error("no free handler address");
}

InterruptVectors::Entry* InterruptVectors::Find(FarPtr target) const {
  const uint32_t linear = target.Linear();
  // Comparing linear addresses lets F000:8001 find the same entry as F800:0001.
  if (linear <= kHandlerBase || linear - kHandlerBase >= used_end_) return nullptr;
  Entry* e = entries_[linear - kHandlerBase];
  return e && !e->removed ? e : nullptr;
}

void InterruptVectors::Release(uint32_t slot) {
  delete entries_[slot];
  entries_[slot] = nullptr;
}

void InterruptVectors::Remove(FarPtr address) {
  const uint32_t slot = address.Linear() - kHandlerBase;
  Entry* e = entries_[slot];
  if (e && e->running > 0)
    e->removed = true;  // released when its call returns
  else
    Release(slot);
}

bool InterruptVectors::CallFar(FarPtr target, Registers& regs) {
  Entry* e = Find(target);
  if (!e) return false;
  struct Running {
    InterruptVectors& owner;
    Entry& entry;
    uint32_t slot;
    // Runs also when the handler throws, so the count stays right; nested calls release the entry
    // only at the outermost return.
    ~Running() {
      if (--entry.running == 0 && entry.removed) owner.Release(slot);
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
