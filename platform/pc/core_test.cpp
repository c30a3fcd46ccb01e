// Tests of the PC core: memory map, port bus, vector table, virtual time and IRQ delivery.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/bios/system_bios.h"
#include "platform/devices/pic.h"
#include "platform/callback_host_test_support.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace platform {
namespace {

struct RecordingWindow : MemoryWindow {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0);
  uint8_t WindowRead(uint16_t off) override { return bytes[off]; }
  void WindowWrite(uint16_t off, uint8_t v) override { bytes[off] = v; }
};

TEST(Memory, FarPointersWrapAtOneMegabyte) {
  Memory m;
  EXPECT_EQ((FarPtr{0x0010, 0xFFFF}.Linear()), 0x00000u);  // FFFF:0010 wraps with A20 off
  m.Write16(0xFFFFF, 0xBEEF);                               // the high byte wraps to 0
  EXPECT_EQ(m.Read8(0xFFFFF), 0xEF);
  EXPECT_EQ(m.Read8(0x00000), 0xBE);
}

TEST(Memory, GraphicsWindowGoesToItsDevice) {
  Memory m;
  RecordingWindow w;
  m.MapWindow(&w);
  m.Write8(FarPtr{0x1234, 0xA000}, 7);
  EXPECT_EQ(w.bytes[0x1234], 7);
  EXPECT_EQ(m.Read8(0xA1234), 7);
  EXPECT_THROW(m.Ram(0x9FFFF, 2), std::out_of_range);  // a direct view never covers the window
  EXPECT_THROW(m.Ram(0xFFFFF, 2), std::out_of_range);
  EXPECT_EQ(m.Ram(0xB8000, 4000).size(), 4000u);
}

struct Latch : PortDevice {
  uint8_t value = 0;
  uint8_t PortRead(uint16_t) override { return value; }
  void PortWrite(uint16_t, uint8_t v) override { value = v; }
};

TEST(PortBus, UnclaimedPortsReadFFAndRegistrationsRemoveThemselves) {
  PortBus bus;
  Latch latch;
  {
    PortRegistration r = bus.Register(0x300, 0x301, &latch);
    bus.Out(0x301, 42);
    EXPECT_EQ(bus.In(0x300), 42);
    EXPECT_THROW((void)bus.Register(0x301, 0x301, &latch), std::logic_error);
  }
  EXPECT_EQ(bus.In(0x300), 0xFF);
  bus.Out(0x300, 1);  // ignored
  EXPECT_EQ(latch.value, 42);
}

TEST(InterruptVectors, InstalledHandlersHaveFarAddressesAndUnknownOnesActAsIret) {
  Memory m;
  InterruptVectors v(m);
  int calls = 0;
  {
    HandlerRegistration h = v.Install([&](Registers& r) { r.ax = 0x1234; ++calls; });
    EXPECT_EQ(h.address().segment, InterruptVectors::kHandlerSegment);
    EXPECT_EQ(m.Read8(h.address().Linear()), 0xCF);
    v.Set(0x60, h.address());
    EXPECT_EQ(v.Get(0x60), h.address());
    Registers r;
    EXPECT_TRUE(v.Call(0x60, r));
    EXPECT_EQ(r.ax, 0x1234);
  }
  Registers r;
  EXPECT_FALSE(v.Call(0x60, r));  // the handler is gone: nothing happens
  EXPECT_EQ(calls, 1);
}

// Vectors as the table in memory holds them, however they were written.
TEST(InterruptVectors, GetReadsTheTableAsMemoryHoldsIt) {
  Memory m;
  InterruptVectors v(m);
  for (uint32_t i = 0; i < 256; ++i) {
    if (i % 2)
      m.WriteFarPtr(i * 4, FarPtr{uint16_t(i * 0x0101 + 3), uint16_t(0xFFFF - i * 7)});
    else
      v.Set(uint8_t(i), FarPtr{uint16_t(i * 0x0302), uint16_t(i * 0x0101 ^ 0x8000)});
  }
  m.Write8(0x3FF, 0xAB);  // a byte on its own: vector FFh's segment high byte
  for (uint32_t i = 0; i < 256; ++i) {
    const FarPtr got = v.Get(uint8_t(i)), held = m.ReadFarPtr(i * 4);
    EXPECT_EQ(got.offset, held.offset) << i;
    EXPECT_EQ(got.segment, held.segment) << i;
  }
}

TEST(InterruptVectors, HandlerAddressesNeverWrapIntoTheVectorTable) {
  Memory m;
  m.WriteFarPtr(0x00, FarPtr{0x1111, 0x2222});  // vector 0, the first bytes past the wrap
  InterruptVectors v(m);
  // Many handlers installed and removed one after another (a program restarting its music):
  // every address stays in F8001h-FFFFFh and the IRET bytes never land in low memory.
  for (uint32_t i = 0; i < 0x9000; ++i) {
    HandlerRegistration h = v.Install([](Registers&) {});
    uint32_t linear = h.address().Linear();
    ASSERT_GE(linear, 0xF8001u) << "install " << i;
    ASSERT_LE(linear, 0xFFFFFu) << "install " << i;
  }
  EXPECT_EQ(v.Get(0x00), (FarPtr{0x1111, 0x2222}));
  // All addresses taken at once: the next install is refused instead of reusing one.
  std::vector<HandlerRegistration> all;
  for (uint32_t i = 1; i < InterruptVectors::kHandlerOffsets; ++i)
    all.push_back(v.Install([](Registers&) {}));
  EXPECT_THROW((void)v.Install([](Registers&) {}), std::length_error);
  EXPECT_EQ(v.Get(0x00), (FarPtr{0x1111, 0x2222}));
}

TEST(Machine, BiosTimerTicksAt18Point2HzInVirtualTime) {
  Machine m;
  m.Advance(10'000'000'000ull);  // ten seconds
  // 1193182 / 65536 = 18.2065 ticks per second
  EXPECT_EQ(m.system_bios().ticks(), 182u);
}

TEST(Machine, PortAccessesCostOneMicrosecondOutsideHandlers) {
  Machine m;
  uint64_t t0 = m.now_ns();
  for (int i = 0; i < 768; ++i) m.Out(0x3C9, 0);
  EXPECT_EQ(m.now_ns() - t0, 768u * Machine::kPortAccessNs);
}

// Reprograms counter 0 to divisor 75 with its own handler on vector 8, as the player does.
struct FastTimer {
  Machine& m;
  int count = 0;
  uint64_t handler_time_spent = 0;
  HandlerRegistration h;
  explicit FastTimer(Machine& machine) : m(machine) {
    h = m.vectors().Install([this](Registers&) {
      ++count;
      uint64_t t = m.now_ns();
      m.Out(0x42, 1);  // a handler's own port accesses cost nothing
      handler_time_spent += m.now_ns() - t;
      m.Out(0x20, 0x20);
    });
    m.Cli();
    m.Out(0x43, 0x34);
    m.Out(0x40, 75);
    m.Out(0x40, 0);
    m.vectors().Set(8, h.address());
    m.Sti();
  }
};

// A run of port writes against the same writes one by one, with the timer interrupting: the
// same card contents, the same times, the interrupts at the same writes, the same record.
TEST(Machine, ARunOfWritesIsThoseWritesOneByOne) {
  struct Case {
    const char* what;
    uint16_t port;
    size_t length;
    uint64_t start_ns;  // where in the timer's period the run starts
    bool interrupts_off, recording, from_a_handler;
  };
  const Case cases[] = {
      {"nothing", 0x3C9, 0, 0, false, false, false},
      {"one value", 0x3C9, 1, 0, false, false, false},
      {"a palette", 0x3C9, 768, 0, false, false, false},
      {"a palette from mid-period", 0x3C9, 768, 31'000, false, false, false},
      {"a palette just before an interrupt", 0x3C9, 768, 62'300, false, false, false},
      {"several palettes", 0x3C9, 5000, 17'000, false, false, false},
      {"the index port", 0x3C8, 300, 5'000, false, false, false},
      {"not the video card", 0x42, 700, 3'000, false, false, false},
      {"interrupts off: the request waits", 0x3C9, 768, 1'000, true, false, false},
      {"recorded", 0x3C9, 768, 9'000, false, true, false},
      {"from a handler", 0x3C9, 768, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run {
      Machine m;
      std::vector<uint64_t> interrupts;  // when each came
      HandlerRegistration timer;
    };
    std::vector<uint8_t> values(c.length);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i * 7 + 3);
    auto run = [&](bool as_run) {
      auto r = std::make_unique<Run>();
      Machine& m = r->m;
      r->timer = m.vectors().Install([&m, &r = *r](Registers&) {
        r.interrupts.push_back(m.now_ns());
        m.Out(0x3C9, uint8_t(r.interrupts.size()));  // the handler writes the card as well
        m.Out(0x20, 0x20);
      });
      m.Cli();
      m.Out(0x43, 0x34);
      m.Out(0x40, 75);
      m.Out(0x40, 0);
      m.vectors().Set(8, r->timer.address());
      m.Sti();
      m.Out(0x3C8, 0);
      m.Advance(c.start_ns);
      if (c.interrupts_off) m.Cli();
      m.ports().RecordWrites(c.recording);
      auto write = [&] {
        if (as_run) {
          m.OutRun(c.port, values);
        } else {
          for (uint8_t v : values) m.Out(c.port, v);
        }
      };
      if (c.from_a_handler) {
        m.CallAsInterrupt(write);  // a handler's writes take no time
      } else {
        write();
      }
      m.Sti();
      m.Advance(200'000);
      return r;
    };
    const auto one_by_one = run(false), as_run = run(true);
    EXPECT_EQ(as_run->m.now_ns(), one_by_one->m.now_ns());
    EXPECT_EQ(as_run->interrupts, one_by_one->interrupts);
    EXPECT_EQ(as_run->m.vga().dac(), one_by_one->m.vga().dac());
    EXPECT_EQ(as_run->m.ports().recorded(), one_by_one->m.ports().recorded());
    EXPECT_GE(one_by_one->interrupts.size(), 3u);
  }
}

TEST(Machine, TimerInterruptsArriveAtTheProgrammedRate) {
  Machine m;
  FastTimer timer(m);
  int before = timer.count;
  m.Advance(1'000'000'000ull);
  EXPECT_NEAR(timer.count - before, 15909, 1);
  EXPECT_EQ(timer.handler_time_spent, 0u);
}

TEST(Machine, InterruptsWaitForStiAndDoNotQueueUp) {
  Machine m;
  FastTimer timer(m);
  int before = timer.count;
  m.Cli();
  m.Advance(1'000'000);  // ~16 periods with interrupts disabled
  EXPECT_EQ(timer.count, before);
  m.Sti();  // the one pending request is taken; the others were lost, as on a PIC
  EXPECT_EQ(timer.count, before + 1);
}

TEST(Machine, AnInterruptWithoutEndOfInterruptBlocksFurtherOnes) {
  Machine m;
  int count = 0;
  HandlerRegistration h = m.vectors().Install([&](Registers&) { ++count; });  // no EOI
  m.vectors().Set(8, h.address());
  m.Advance(1'000'000'000ull);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(m.pic().in_service(), 0x01);
}

TEST(Machine, WaitPointsWithoutAHostPassTime) {
  Machine m;
  m.WaitPoint(WaitKind::InputPoll);
  EXPECT_EQ(m.now_ns(), Machine::kInputPollNs);
  m.Delay(50);
  EXPECT_EQ(m.now_ns(), Machine::kInputPollNs + 50'000'000u);
}

TEST(Machine, CallbackHostRunsAtWaitPointsAndTimeMovesOn) {
  std::vector<WaitKind> seen;
  CallbackHost host([&](Machine&, WaitKind k, uint64_t) { seen.push_back(k); });
  Machine m(MachineProfile{}, &host);
  m.WaitPoint(WaitKind::InputPoll);
  m.Delay(10);
  EXPECT_EQ(seen, (std::vector<WaitKind>{WaitKind::InputPoll, WaitKind::Delay}));
  EXPECT_EQ(m.now_ns(), Machine::kInputPollNs + 10'000'000u);
}

TEST(MachineProfile, NamedProfiles) {
  for (const std::string& name : MachineProfile::Names()) {
    auto p = MachineProfile::Named(name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->name, name);
  }
  EXPECT_FALSE(MachineProfile::Named("amiga"));
  EXPECT_TRUE(MachineProfile::Named("vga-vesa")->vesa_in_rom);
  EXPECT_FALSE(MachineProfile::Named("vga-novesa")->vesa_in_rom);
  EXPECT_EQ(MachineProfile::Named("mda")->video, VideoCard::Mda);
}

}  // namespace
}  // namespace platform
