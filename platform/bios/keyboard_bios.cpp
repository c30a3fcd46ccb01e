// KeyboardBios: vector 9 fills the BIOS key buffer from port 60h, int 16h reads it.
#include "platform/bios/keyboard_bios.h"

#include "platform/devices/keyboard_controller.h"
#include "platform/machine.h"

namespace platform {

namespace {
constexpr uint32_t kBdaBase = 0x400;

// The plain services (00h, 01h) hide the E0h marker of the enhanced keyboard's grey keys.
uint16_t HideGreyMarker(uint16_t key) {
  return (key & 0xFF) == 0xE0 && (key >> 8) != 0 ? uint16_t(key & 0xFF00) : key;
}
}  // namespace

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {
  Memory& m = machine.memory();
  m.Write8(kShiftFlags, 0);
  m.Write16(kHead, kBufferStart);
  m.Write16(kTail, kBufferStart);
  m.Write16(kStartPointer, kBufferStart);
  m.Write16(kEndPointer, kBufferEnd);
  int9_ = machine.vectors().Install([this](Registers& r) { Int9(r); });
  machine.vectors().Set(0x09, int9_.address());
  int16_ = machine.vectors().Install([this](Registers& r) { Int16(r); });
  machine.vectors().Set(0x16, int16_.address());
}

// The start and end pointers as a program may have moved them; values that do not describe
// a buffer of whole words inside the data area fall back to the standard one.
KeyboardBios::Bounds KeyboardBios::BufferBounds() const {
  const Memory& m = machine_.memory();
  uint16_t start = m.Read16(kStartPointer), end = m.Read16(kEndPointer);
  if (start < 0x1E || end > 0x100 || start + 4 > end || (end - start) % 2 != 0)
    return {kBufferStart, kBufferEnd};
  return {start, end};
}

uint16_t KeyboardBios::Next(uint16_t offset) const {
  Bounds b = BufferBounds();
  uint16_t next = uint16_t(offset + 2);
  return next >= b.end ? b.start : next;
}

size_t KeyboardBios::buffered() const {
  Bounds b = BufferBounds();
  const Memory& m = machine_.memory();
  uint16_t head = m.Read16(kHead), tail = m.Read16(kTail);
  if (head < b.start || head >= b.end || tail < b.start || tail >= b.end) return 0;
  int size = b.end - b.start;
  return size_t(((tail - head) % size + size) % size / 2);
}

std::optional<uint16_t> KeyboardBios::Peek() const {
  if (buffered() == 0) return std::nullopt;
  return machine_.memory().Read16(kBdaBase + machine_.memory().Read16(kHead));
}

bool KeyboardBios::Store(uint16_t key) {
  Memory& m = machine_.memory();
  Bounds b = BufferBounds();
  uint16_t head = m.Read16(kHead), tail = m.Read16(kTail);
  if (head < b.start || head >= b.end || tail < b.start || tail >= b.end) {
    head = tail = b.start;  // pointers a program broke: start over with an empty buffer
    m.Write16(kHead, head);
  }
  uint16_t next = Next(tail);
  if (next == head) return false;
  m.Write16(kBdaBase + tail, key);
  m.Write16(kTail, next);
  return true;
}

uint16_t KeyboardBios::Take() {
  Memory& m = machine_.memory();
  uint16_t head = m.Read16(kHead);
  uint16_t key = m.Read16(kBdaBase + head);
  m.Write16(kHead, Next(head));
  return key;
}

void KeyboardBios::Int9(Registers&) {
  uint8_t scan = machine_.ports().In(0x60);
  uint8_t ascii = machine_.keyboard().current_ascii();
  if (scan < 0x80) Store(uint16_t(scan << 8 | ascii));  // make codes; a full buffer drops it
  machine_.ports().Out(0x20, 0x20);                      // end of interrupt
}

void KeyboardBios::Int16(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
    case 0x10: {
      while (buffered() == 0) machine_.WaitPoint(WaitKind::InputPoll);
      uint16_t key = Take();
      regs.ax = regs.ah() == 0x00 ? HideGreyMarker(key) : key;
      break;
    }
    case 0x01:
    case 0x11: {
      if (buffered() == 0) machine_.WaitPoint(WaitKind::InputPoll);
      std::optional<uint16_t> key = Peek();
      regs.zero = !key;
      if (key) regs.ax = regs.ah() == 0x01 ? HideGreyMarker(*key) : *key;
      break;
    }
    case 0x02:
    case 0x12:
      regs.set_al(machine_.memory().Read8(kShiftFlags));
      break;
    case 0x05:
      regs.set_al(Store(regs.cx) ? 0 : 1);
      break;
    default:
      break;
  }
}

}  // namespace platform
