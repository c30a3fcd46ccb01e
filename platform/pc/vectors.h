// InterruptVectors: the vector table at 0000:0000 and the host callables behind its entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pc/memory.h"
#include "platform/pc/zeroed_table.h"
#include "platform/pc/registers.h"

namespace platform {

using InterruptHandler = std::function<void(Registers&)>;

// A run of timer interrupts the machine offers a handler's block form: interrupts at PIT
// clocks first_clock, first_clock + period, ..., at most `count` of them, with nothing else
// happening in between (see Machine::AdvanceTo).
struct TimerBlock {
  uint64_t first_clock = 0;
  uint32_t period = 0;
  uint32_t count = 0;
};
// A handler's block form: does what the handler would do at the first n interrupts of the
// block, one after another, and returns n (0: none, the machine calls the handler itself).
using BlockHandler = std::function<uint32_t(const TimerBlock&)>;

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

  explicit InterruptVectors(Memory& memory) : memory_(memory), table_(memory.Ram(0, 1024).data()) {}
  ~InterruptVectors();
  InterruptVectors(const InterruptVectors&) = delete;
  InterruptVectors& operator=(const InterruptVectors&) = delete;

  [[nodiscard]] HandlerRegistration Install(InterruptHandler handler, BlockHandler block = {});

  // Read straight from the table's RAM (every interrupt reads its vector).
  FarPtr Get(uint8_t vector) const {
    const uint8_t* v = table_ + size_t(vector) * 4;
    return FarPtr{uint16_t(v[0] | v[1] << 8), uint16_t(v[2] | v[3] << 8)};
  }
  void Set(uint8_t vector, FarPtr target) { memory_.WriteFarPtr(uint32_t(vector) * 4, target); }

  // Calls the callable at a far address (an event routine, a vector's target).
  // Returns false when nothing is installed there.
  bool CallFar(FarPtr target, Registers& regs);
  bool Call(uint8_t vector, Registers& regs) { return CallFar(Get(vector), regs); }
  // The block form installed with the callable at `target`, or null.
  const BlockHandler* BlockFormAt(FarPtr target) const;

 private:
  friend class HandlerRegistration;
  // Installed callables by linear address - kHandlerBase. One removed while it runs (a
  // handler that uninstalls itself) is released when its call returns.
  struct Entry {
    InterruptHandler handler;
    BlockHandler block;
    int running = 0;
    bool removed = false;
  };
  static constexpr uint32_t kHandlerBase = uint32_t(kHandlerSegment) << 4;
  Entry* Find(FarPtr target) const;
  void Remove(FarPtr address);

  void Release(uint32_t slot);

  Memory& memory_;
  const uint8_t* table_;  // 0000:0000, 256 far pointers
  ZeroedTable<Entry*> entries_{kHandlerOffsets};  // owned; slots below used_end_ may be set
  uint32_t used_end_ = 0;
  uint16_t next_offset_ = 0;
};

}  // namespace platform
