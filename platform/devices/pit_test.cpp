// Tests of the 8253 timer: counter reads, the output pin per mode, the gate, IRQ 0 timing.
#include "platform/devices/pit.h"

#include <gtest/gtest.h>

#include "platform/machine.h"

namespace platform {
namespace {

// Runs the machine's clock to PIT clock `clock` (program port accesses move it on too).
void RunToClock(Machine& m, uint64_t clock) { m.AdvanceTo(PitClocksToNs(clock)); }

TEST(Pit, LowThenHighByteLoadAndLatchedRead) {
  Machine m;
  m.ports().Out(0x61, 0x01);  // gate 2 on
  m.ports().Out(0x43, 0xB4);  // counter 2, low then high, mode 2
  m.ports().Out(0x42, 0x34);
  EXPECT_FALSE(m.pit().counter(2).counting);  // half a count is no count
  m.ports().Out(0x42, 0x12);
  uint64_t loaded = m.pit().NowClock();
  EXPECT_EQ(m.pit().counter(2).reload, 0x1234u);
  RunToClock(m, loaded + 0x100);
  m.ports().Out(0x43, 0x80);  // latch counter 2
  RunToClock(m, loaded + 0x200);
  m.ports().Out(0x43, 0x80);  // a second latch before the read is ignored
  EXPECT_EQ(m.ports().In(0x42), 0x34);
  EXPECT_EQ(m.ports().In(0x42), 0x11);  // 1234h - 100h, latched
  // Unlatched reads follow the live count.
  uint8_t low = m.ports().In(0x42);
  uint8_t high = m.ports().In(0x42);
  EXPECT_EQ(low | high << 8, 0x1234 - 0x200);
}

TEST(Pit, ModeZeroIsOnePulseOfTheCountThenHigh) {
  Machine m;
  m.ports().Out(0x61, 0x01);  // gate 2 on
  m.ports().Out(0x43, 0x90);  // counter 2, low byte only, mode 0
  EXPECT_FALSE(m.pit().Output(2, m.pit().NowClock()));  // the control word sets it low
  m.ports().Out(0x42, 30);
  uint64_t t = m.pit().NowClock();
  EXPECT_FALSE(m.pit().Output(2, t + 29));
  EXPECT_TRUE(m.pit().Output(2, t + 30));
  EXPECT_EQ(m.pit().HighClocks(2, t, t + 75), 45u);
  EXPECT_EQ(m.pit().HighClocks(2, t + 40, t + 75), 35u);
  // A new count starts a new pulse.
  RunToClock(m, t + 75);
  m.ports().Out(0x42, 70);
  uint64_t t2 = m.pit().NowClock();
  EXPECT_EQ(m.pit().HighClocks(2, t2, t2 + 75), 5u);
}

TEST(Pit, ModeZeroGateLowPausesTheCount) {
  Machine m;
  m.ports().Out(0x61, 0x01);
  m.ports().Out(0x43, 0x90);
  m.ports().Out(0x42, 50);
  uint64_t t = m.pit().NowClock();
  RunToClock(m, t + 20);
  m.ports().Out(0x61, 0x00);  // paused after about 20 clocks
  uint64_t paused = m.pit().NowClock();
  RunToClock(m, paused + 1000);
  EXPECT_FALSE(m.pit().Output(2, m.pit().NowClock()));
  m.ports().Out(0x61, 0x01);
  uint64_t resumed = m.pit().NowClock();
  uint64_t left = 50 - (paused - t);
  EXPECT_FALSE(m.pit().Output(2, resumed + left - 1));
  EXPECT_TRUE(m.pit().Output(2, resumed + left));
}

TEST(Pit, ModeThreeSquareWaveAndItsGate) {
  Machine m;
  m.ports().Out(0x43, 0xB6);  // counter 2, low then high, mode 3
  m.ports().Out(0x42, 0x53);
  m.ports().Out(0x42, 0x09);  // 953h = 2387: about 500 Hz
  m.ports().Out(0x61, 0x01);  // the gate's rising edge starts the period
  uint64_t t = m.pit().NowClock();
  EXPECT_TRUE(m.pit().Output(2, t));
  EXPECT_TRUE(m.pit().Output(2, t + 1193));
  EXPECT_FALSE(m.pit().Output(2, t + 1194));  // odd count: the high half is one longer
  EXPECT_EQ(m.pit().HighClocks(2, t, t + 10 * 2387), 10u * 1194);
  RunToClock(m, t + 1500);
  m.ports().Out(0x61, 0x00);  // gate low: output high, counting stops
  uint64_t g = m.pit().NowClock();
  EXPECT_TRUE(m.pit().Output(2, g + 5000));
  EXPECT_EQ(m.pit().HighClocks(2, g, g + 5000), 5000u);
}

TEST(Pit, TimerInterruptsFollowTheDivisorAndStopWhileReprogrammed) {
  Machine m;
  int ticks = 0;
  HandlerRegistration h = m.vectors().Install([&](Registers&) {
    ++ticks;
    m.Out(0x20, 0x20);
  });
  m.vectors().Set(8, h.address());
  m.Cli();
  m.Out(0x43, 0x34);
  m.Out(0x40, 0xE8);
  m.Out(0x40, 0x03);  // 1000 clocks
  uint64_t loaded = m.pit().counter(0).run_clock;
  m.Sti();
  EXPECT_EQ(m.pit().next_irq_clock(), loaded + 1000);
  EXPECT_TRUE(m.pit().timer_periodic());
  RunToClock(m, loaded + 10'000);
  EXPECT_EQ(ticks, 10);
  m.Out(0x43, 0x30);  // mode 0, waiting for its count: no interrupt meanwhile
  m.Advance(100'000'000);
  EXPECT_EQ(ticks, 10);
  m.Out(0x40, 0x10);
  m.Out(0x40, 0x00);  // one interrupt after 16 clocks, then none
  m.Advance(100'000'000);
  EXPECT_EQ(ticks, 11);
  EXPECT_FALSE(m.pit().timer_periodic());
}

}  // namespace
}  // namespace platform
