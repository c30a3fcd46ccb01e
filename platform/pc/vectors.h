// InterruptVectors: the vector table at 0000:0000 and the host callables behind its entries.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/pc/memory.h"
#include "platform/pc/registers.h"

namespace platform {

using InterruptHandler = std::function<void(Registers&)>;

class InterruptVectors;

// A callable given an address in the handler segment; removed when destroyed.
class HandlerRegistration {
 public:
  HandlerRegistration() = default;
  HandlerRegistration(InterruptVectors* owner, FarPtr address) : owner_(owner), address_(address) {}
  HandlerRegistration(HandlerRegistration&& other) noexcept { *this = std::move(other); }
  HandlerRegistration& operator=(HandlerRegistration&& other) noexcept;
  HandlerRegistration(const HandlerRegistration&) = delete;
  HandlerRegistration& operator=(const HandlerRegistration&) = delete;
  ~HandlerRegistration() { Release(); }

  FarPtr address() const { return address_; }
  explicit operator bool() const { return owner_ != nullptr; }
  void Release();

 private:
  InterruptVectors* owner_ = nullptr;
  FarPtr address_{};
};

// Each installed callable gets its own far address in segment F800h (offsets 0001h-7FFFh,
// linear F8001h-FFFFFh: none wraps past 1 MiB into the vector table), where an IRET byte
// stands, so the vector table holds plausible far pointers that programs can save and
// restore. Calling a vector whose address has no callable behaves like an IRET.
class InterruptVectors {
 public:
  static constexpr uint16_t kHandlerSegment = 0xF800;
  static constexpr uint32_t kHandlerOffsets = 0x8000;  // offsets below this one

  explicit InterruptVectors(Memory& memory) : memory_(memory) {}

  [[nodiscard]] HandlerRegistration Install(InterruptHandler handler);

  FarPtr Get(uint8_t vector) const { return memory_.ReadFarPtr(uint32_t(vector) * 4); }
  void Set(uint8_t vector, FarPtr target) { memory_.WriteFarPtr(uint32_t(vector) * 4, target); }

  // Calls the callable at a far address (an event routine, a vector's target).
  // Returns false when nothing is installed there.
  bool CallFar(FarPtr target, Registers& regs);
  bool Call(uint8_t vector, Registers& regs) { return CallFar(Get(vector), regs); }

 private:
  friend class HandlerRegistration;
  void Remove(FarPtr address) { handlers_.erase(address.Linear()); }

  Memory& memory_;
  std::map<uint32_t, InterruptHandler> handlers_;
  uint16_t next_offset_ = 0;
};

}  // namespace platform
