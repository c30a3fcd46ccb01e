// Tests of the keyboard BIOS: the vector 9 handler filling the BDA buffer, and int 16h.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/keyboard_bios.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/callback_host_test_support.h"
#include "platform/machine.h"

namespace platform {
namespace {

Registers Call16(Machine& m, uint8_t ah) {
  Registers r;
  r.set_ah(ah);
  m.Int(0x16, r);
  return r;
}

TEST(KeyboardBios, KeysReachTheBufferThroughPort60AndVector9) {
  Machine m;
  m.keyboard().HostKey(0x1E, 'a');
  m.keyboard().HostKey(0x47, 0);  // Home: an extended key, character 0
  EXPECT_EQ(m.keyboard_bios().buffered(), 2u);  // break codes are not stored
  EXPECT_EQ(m.memory().Read16(KeyboardBios::kHead), 0x1E);
  EXPECT_EQ(m.memory().Read16(KeyboardBios::kTail), 0x22);
  EXPECT_EQ(m.memory().Read16(0x41E), 0x1E61);
  EXPECT_EQ(m.pic().in_service(), 0);  // the handler ended each interrupt

  Registers r = Call16(m, 0x01);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x1E61);
  EXPECT_EQ(Call16(m, 0x00).ax, 0x1E61);
  EXPECT_EQ(Call16(m, 0x00).ax, 0x4700);
  EXPECT_TRUE(Call16(m, 0x01).zero);
  EXPECT_EQ(m.memory().Read16(KeyboardBios::kHead), 0x22);
}

TEST(KeyboardBios, HoldsFifteenKeysAndWrapsAround) {
  Machine m;
  for (int i = 0; i < 10; ++i) m.keyboard().HostKey(0x10, uint8_t('a' + i));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Call16(m, 0x00).al(), 'a' + i);
  for (int i = 0; i < 16; ++i) m.keyboard().HostKey(0x10, uint8_t('A' + i));
  EXPECT_EQ(m.keyboard_bios().buffered(), 15u);  // the sixteenth is dropped
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Call16(m, 0x00).al(), 'A' + i);
  EXPECT_EQ(m.keyboard_bios().buffered(), 0u);
}

TEST(KeyboardBios, ReadWaitsAtInputPollsUntilAKeyArrives) {
  int polls = 0;
  CallbackHost host([&](Machine& mm, WaitKind kind, uint64_t) {
    EXPECT_EQ(kind, WaitKind::InputPoll);
    if (++polls == 5) mm.keyboard().HostKey(0x1C, 13);
  });
  Machine m(MachineProfile{}, &host);
  EXPECT_EQ(Call16(m, 0x00).ax, 0x1C0D);
  EXPECT_EQ(polls, 5);
  EXPECT_EQ(m.now_ns(), 5 * Machine::kInputPollNs);

  Registers r = Call16(m, 0x01);  // an empty buffer: one poll, then the answer
  EXPECT_TRUE(r.zero);
  EXPECT_EQ(polls, 6);
  m.keyboard().HostKey(0x01, 27);
  r = Call16(m, 0x01);  // a waiting key is reported without a poll
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(polls, 6);
}

TEST(KeyboardBios, StoreServiceAndBrokenPointers) {
  Machine m;
  Registers r;
  r.set_ah(0x05);
  r.cx = 0x2000;  // Alt+D
  m.Int(0x16, r);
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(Call16(m, 0x00).ax, 0x2000);

  m.memory().Write16(KeyboardBios::kHead, 0x0123);  // pointers outside the buffer
  EXPECT_TRUE(Call16(m, 0x01).zero);
  m.keyboard().HostKey(0x1E, 'a');
  EXPECT_EQ(Call16(m, 0x00).ax, 0x1E61);
}

// The E0h marker of a grey key is hidden by the plain services 00h/01h and kept by the
// enhanced ones 10h/11h; the character E0h typed by its code (scan code 0) is no marker.
TEST(KeyboardBios, PlainServicesHideTheGreyKeyMarker) {
  struct Case {
    uint16_t stored;
    uint8_t peek, read;
    uint16_t expected;
  } cases[] = {
      {0x48E0, 0x01, 0x00, 0x4800},  // grey Up
      {0x48E0, 0x11, 0x10, 0x48E0},
      {0x00E0, 0x01, 0x00, 0x00E0},  // the character E0h
      {0x1E61, 0x01, 0x00, 0x1E61},
  };
  for (const Case& c : cases) {
    Machine m;
    ASSERT_TRUE(m.keyboard_bios().Store(c.stored));
    Registers peek = Call16(m, c.peek);
    EXPECT_FALSE(peek.zero);
    EXPECT_EQ(peek.ax, c.expected) << std::hex << c.stored << " peek " << int(c.peek);
    EXPECT_EQ(Call16(m, c.read).ax, c.expected) << std::hex << c.stored << " read " << int(c.read);
    EXPECT_EQ(m.keyboard_bios().buffered(), 0u);
  }
}

}  // namespace
}  // namespace platform
