// KeyboardBios: the BIOS keyboard handler on vector 9 and the keyboard services of int 16h.
//
// The key buffer lives in the BIOS data area as a real BIOS keeps it:
//   0040:0017  shift flags (0: the hosts deliver characters already shifted)
//   0040:001A  head: offset (in segment 0040h) of the next word to read
//   0040:001C  tail: offset of the next free word; head == tail means empty
//   0040:001E  16 words, high byte scan code, low byte character; one stays free (15 keys)
//   0040:0080  buffer start offset (001Eh)     0040:0082  buffer end offset (003Eh)
//
//   int 16h  AH=00h/10h  read key: AH scan code, AL character (0 for an extended key);
//                        waits while the buffer is empty (an input poll per pass)
//            AH=01h/11h  key available: ZF clear and AX = the key (left in the buffer),
//                        ZF set when none; one input poll when the buffer is empty
//            AH=02h/12h  AL = shift flags
//            AH=05h      store CH scan code, CL character: AL = 0, or 1 when full
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;

class KeyboardBios {
 public:
  static constexpr uint32_t kShiftFlags = 0x417;
  static constexpr uint32_t kHead = 0x41A;
  static constexpr uint32_t kTail = 0x41C;
  static constexpr uint32_t kStartPointer = 0x480;
  static constexpr uint32_t kEndPointer = 0x482;
  static constexpr uint16_t kBufferStart = 0x1E;
  static constexpr uint16_t kBufferEnd = 0x3E;

  explicit KeyboardBios(Machine& machine);

  void Int16(Registers& regs);
  void Int9(Registers& regs);

  // The buffer, for hosts and tests (no wait, no time).
  size_t buffered() const;
  bool Store(uint16_t key);  // false when the buffer is full
  std::optional<uint16_t> Peek() const;

 private:
  struct Bounds {
    uint16_t start, end;
  };
  Bounds BufferBounds() const;
  uint16_t Next(uint16_t offset) const;
  uint16_t Take();

  Machine& machine_;
  HandlerRegistration int16_, int9_;
};

}  // namespace platform
