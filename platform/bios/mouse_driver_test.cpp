// Tests of the int 33h mouse driver: reset, position, ranges, mickeys, press data, events.
#include "platform/bios/mouse_driver.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/callback_host_test_support.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Exercises the int 33h driver from both sides: Mouse issues a program's calls as interrupts,
// while host input goes straight into m.mouse(). Position reads back through function 3, which
// polls, so a position check also gives the host a turn and delivers queued events. Routine plays
// the program's event handler and logs what reaches it. Order counts in the set-up: a reset drops
// the routine, ranges and ratio, and installing a routine empties the queue, so the event tests do
// both before feeding input.
Registers Mouse(Machine& m, uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = function;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  m.Int(0x33, r);
  return r;
}

std::pair<int, int> Position(Machine& m) {
  Registers r = Mouse(m, 3);
  return {r.cx, r.dx};
}

using XY = std::pair<int, int>;

// An event routine that records what the driver passes it.
struct Routine {
  struct Call {
    uint16_t condition, buttons, x, y;
    friend bool operator==(const Call&, const Call&) = default;
  };
  // The handler captures this, so a Routine must stay where it was built. The call is recorded
  // before the extra callback runs, so calls.size() already counts the current one.
  explicit Routine(Machine& m, std::function<void(Registers&)> also = {})
      : machine(m), registration(m.vectors().Install([this, also](Registers& r) {
          calls.push_back({r.ax, r.bx, r.cx, r.dx});
          if (also) also(r);
        })) {}
  // Mouse cannot pass ES, so this fills the registers itself to hand over the whole ES:DX address.
  void Install(uint16_t mask) {
    Registers r;
    r.ax = 0x0C;
    r.cx = mask;
    r.es = registration.address().segment;
    r.dx = registration.address().offset;
    machine.Int(0x33, r);
  }
  Machine& machine;
  HandlerRegistration registration;
  std::vector<Call> calls;
};

TEST(MouseDriver, ResetAnswersAndRestoresTheDefaults) {
  Machine m;
  Mouse(m, 7, 0, 100, 200);
  Mouse(m, 0x0F, 0, 1, 1);
  Registers r = Mouse(m, 0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, MouseDriver::kButtons);
  EXPECT_EQ(Position(m), XY(320, 100));  // centred in 0..639 x 0..199
  m.mouse().HostMoveTo(5000, 5000);
  EXPECT_EQ(Position(m), XY(639, 199));
  m.mouse().HostMoveTo(-5, -5);
  EXPECT_EQ(Position(m), XY(0, 0));
  // The first report is judged over a full second, so 16 mickeys stay below the threshold of 64
  // and are not doubled: 8*8/8 = 8 and 16*8/16 = 8.
  m.mouse().HostMickeys(8, 16);  // 8 mickeys per 8 pixels across, 16 down
  EXPECT_EQ(Position(m), XY(8, 8));
}

TEST(MouseDriver, NoMouseLeavesTheVectorEmpty) {
  MachineProfile p;
  p.mouse = false;
  Machine m(p);
  EXPECT_TRUE(m.vectors().Get(0x33).IsNull());
  EXPECT_FALSE(m.mouse().installed());
}

TEST(MouseDriver, SetPositionAndRangesClamp) {
  struct Case {
    uint16_t function, min, max;
    XY set, expected;
  };
  const Case cases[] = {
      {7, 0, 780, {900, 50}, {780, 50}},
      {7, 780, 0, {900, 50}, {780, 50}},  // a reversed pair is swapped
      {8, 0, 590, {10, 700}, {10, 590}},
      {8, 590, 10, {10, 0}, {10, 10}},
      {7, 100, 200, {0, 0}, {100, 0}},
      {7, 0, 780, {-1, 50}, {0, 50}},  // FFFFh is -1: below the range, not above it
      {8, 0, 590, {10, -5}, {10, 0}},
  };
  for (const Case& c : cases) {
    Machine m;
    Mouse(m, 0);
    Mouse(m, 8, 0, 0, 599);
    Mouse(m, 7, 0, 0, 799);
    Mouse(m, c.function, 0, c.min, c.max);
    // The cast turns -1 into FFFFh, which the driver must read as signed: clamped to 0..780 it
    // gives 0, whereas an unsigned reading would give 780.
    Mouse(m, 4, 0, uint16_t(c.set.first), uint16_t(c.set.second));
    EXPECT_EQ(Position(m), c.expected) << "function " << c.function << " " << c.min << ".." << c.max;
  }
}

TEST(MouseDriver, ANewRangePullsThePositionIn) {
  Machine m;
  Mouse(m, 0);
  Mouse(m, 4, 0, 600, 150);
  Mouse(m, 7, 0, 0, 300);
  Mouse(m, 8, 0, 0, 100);
  // No host motion follows the new ranges, so functions 7 and 8 must have clamped 600 to 300 and
  // 150 to 100 themselves.
  EXPECT_EQ(Position(m), XY(300, 100));
}

TEST(MouseDriver, MickeysGoThroughTheRatioKeepingFractions) {
  struct Case {
    const char* what;
    uint16_t ratio_x, ratio_y;
    std::vector<XY> reports;
    XY moved;
  };
  // Each mickey adds 8 to the axis remainder and the ratio is divided out. At ratio 3, three
  // reports give 8/3 = 2 rest 2, 10/3 = 3 rest 1, 9/3 = 3 rest 0: 8 pixels, where dropping the
  // rests would give 6.
  const Case cases[] = {
      {"the reader's 4:8, one mickey", 4, 4, {{1, 1}}, {2, 2}},
      {"the reader's 4:8, backwards", 4, 4, {{-1, -3}}, {-2, -6}},
      {"default 8:16, half pixels add up", 8, 16, {{1, 1}, {1, 1}, {1, 1}}, {3, 1}},
      {"3 mickeys per 8 pixels", 3, 3, {{1, 0}, {1, 0}, {1, 0}}, {8, 0}},
      {"fractions both ways", 16, 16, {{1, 0}, {-1, 0}, {1, 0}}, {0, 0}},
  };
  for (const Case& c : cases) {
    Machine m;
    Mouse(m, 0);
    Mouse(m, 7, 0, 0, 799);
    Mouse(m, 8, 0, 0, 599);
    Mouse(m, 4, 0, 400, 300);
    Mouse(m, 0x0F, 0, c.ratio_x, c.ratio_y);
    for (const XY& d : c.reports) {
      // Keeps the speed under 64 mickeys per second, so doubling does not blur the ratio: even 3
      // mickeys make only 30 per second.
      m.Advance(100000000);  // slow motion: 100 ms apart
      m.mouse().HostMickeys(d.first, d.second);
    }
    EXPECT_EQ(Position(m), XY(400 + c.moved.first, 300 + c.moved.second)) << c.what;
  }
}

TEST(MouseDriver, MotionFasterThanTheThresholdCountsDouble) {
  struct Case {
    uint16_t threshold;  // 13h DX; 0 = 64
    uint64_t apart_ns;
    int mickeys;
    int moved;  // pixels at 4 mickeys per 8 pixels
  };
  // At this ratio a mickey is 2 pixels. Over 100 ms the threshold of 64 allows 6.4 mickeys, so 6
  // give 12 pixels, while 7 become 14 and give 28.
  const Case cases[] = {
      {64, 100000000, 6, 12},   // 60 mickeys/s: as it is
      {64, 100000000, 7, 28},   // 70 mickeys/s: double
      {0, 100000000, 7, 28},    // 0 means 64
      {1000, 10000000, 10, 20}, // 1000 mickeys/s is not faster than 1000
      {1000, 1000000, 11, 44},  // reports 1 ms apart are judged over 10 ms: 1100/s
  };
  for (const Case& c : cases) {
    Machine m;
    Mouse(m, 0);
    Mouse(m, 7, 0, 0, 799);
    Mouse(m, 0x0F, 0, 4, 4);
    Mouse(m, 0x13, 0, 0, c.threshold);
    Mouse(m, 4, 0, 100, 100);
    // Starts the interval that apart_ns measures; without it the tested report would count as the
    // first and be judged over a full second. It moves only y, leaving the checked x alone.
    m.mouse().HostMickeys(0, 1);  // the previous report
    m.Advance(c.apart_ns);
    m.mouse().HostMickeys(c.mickeys, 0);
    EXPECT_EQ(Position(m).first, 100 + c.moved) << c.threshold << " " << c.apart_ns << " " << c.mickeys;
  }
}

TEST(MouseDriver, PressCounterAndLastPressPosition) {
  Machine m;
  Mouse(m, 0);
  Mouse(m, 4, 0, 10, 20);
  m.mouse().HostButton(MouseButton::Left, true);
  m.mouse().HostButton(MouseButton::Left, false);
  m.mouse().HostMoveTo(30, 40);
  m.mouse().HostButton(MouseButton::Left, true);
  m.mouse().HostButton(MouseButton::Right, true);
  Registers left = Mouse(m, 5, 0);
  EXPECT_EQ(left.ax, 3);  // both held now
  EXPECT_EQ(left.bx, 2);
  EXPECT_EQ(left.cx, 30);
  EXPECT_EQ(left.dx, 40);
  EXPECT_EQ(Mouse(m, 5, 0).bx, 0);  // reading resets the counter
  EXPECT_EQ(Mouse(m, 5, 1).bx, 1);
  EXPECT_EQ(Mouse(m, 5, 9).bx, 0);  // no such button
  m.mouse().HostButton(MouseButton::Left, false);
  Registers released = Mouse(m, 6, 0);
  EXPECT_EQ(released.bx, 2);
  // Here 2 is the bit of the right button, still held, not a count as in the line above.
  EXPECT_EQ(Mouse(m, 3).bx, 2);
}

TEST(MouseDriver, PollsAreWaitPoints) {
  std::vector<WaitKind> waits;
  CallbackHost host([&](Machine&, WaitKind k, uint64_t) { waits.push_back(k); });
  Machine m(MachineProfile{}, &host);
  Mouse(m, 0);
  Mouse(m, 4, 0, 1, 1);
  Mouse(m, 7, 0, 0, 1);
  Mouse(m, 0x0C);
  EXPECT_TRUE(waits.empty());
  const uint64_t t = m.now_ns();
  Mouse(m, 3);
  Mouse(m, 5, 0);
  EXPECT_EQ(waits, (std::vector<WaitKind>{WaitKind::InputPoll, WaitKind::InputPoll}));
  EXPECT_EQ(m.now_ns() - t, 2 * Machine::kInputPollNs);
}

TEST(MouseDriver, EventsReachTheRoutineOnlyAtTheNextPoll) {
  Machine m;
  Mouse(m, 0);
  Routine routine(m);
  routine.Install(0x7F);
  m.mouse().HostMoveTo(50, 60);
  m.mouse().HostButton(MouseButton::Left, true);
  // Setting the position queues no event, but it moves the point from which the later button
  // events are reported: (5, 5). The two events already queued keep (50, 60).
  Mouse(m, 4, 0, 5, 5);  // no other function delivers
  Mouse(m, 7, 0, 0, 639);
  EXPECT_TRUE(routine.calls.empty());
  Mouse(m, 3);
  using Call = Routine::Call;
  EXPECT_EQ(routine.calls, (std::vector<Call>{{0x01, 0, 50, 60}, {0x02, 1, 50, 60}}));
  Mouse(m, 3);
  EXPECT_EQ(routine.calls.size(), 2u);
  m.mouse().HostButton(MouseButton::Left, false);
  m.mouse().HostButton(MouseButton::Right, true);
  m.mouse().HostButton(MouseButton::Middle, true);
  Mouse(m, 5, 0);
  EXPECT_EQ(routine.calls.size(), 5u);
  EXPECT_EQ(routine.calls[2], (Call{0x04, 0, 5, 5}));
  EXPECT_EQ(routine.calls[3], (Call{0x08, 2, 5, 5}));
  // Middle is button 2, so its press bit is 1 << 5 = 20h; the buttons value 6 is right (2) plus
  // middle (4).
  EXPECT_EQ(routine.calls[4], (Call{0x20, 6, 5, 5}));
}

TEST(MouseDriver, MovesBetweenTwoPollsFoldIntoOne) {
  Machine m;
  Mouse(m, 0);
  Routine routine(m);
  routine.Install(0x7F);
  m.mouse().HostMoveTo(10, 10);
  m.mouse().HostMoveTo(20, 20);
  m.mouse().HostButton(MouseButton::Left, true);
  m.mouse().HostMoveTo(30, 30);
  m.mouse().HostMoveTo(40, 40);
  m.mouse().HostMoveTo(40, 40);  // no change, no event
  Mouse(m, 3);
  using Call = Routine::Call;
  // Only neighbouring moves fold, and the later position wins. The press between them keeps its
  // place, so a routine sees the button go down at (20, 20) before the drag to (40, 40).
  EXPECT_EQ(routine.calls, (std::vector<Call>{{1, 0, 20, 20}, {2, 1, 20, 20}, {1, 1, 40, 40}}));
}

TEST(MouseDriver, TheMaskSelectsEvents) {
  Machine m;
  Mouse(m, 0);
  Routine routine(m);
  routine.Install(0x02);  // left pressed only
  m.mouse().HostMoveTo(10, 10);
  m.mouse().HostButton(MouseButton::Left, true);
  m.mouse().HostButton(MouseButton::Left, false);
  Mouse(m, 3);
  ASSERT_EQ(routine.calls.size(), 1u);
  EXPECT_EQ(routine.calls[0].condition, 0x02);
}

TEST(MouseDriver, NothingIsDeliveredAfterMaskZero) {
  Machine m;
  Mouse(m, 0);
  Routine routine(m);
  routine.Install(0x7F);
  m.mouse().HostMoveTo(10, 10);  // queued for the routine
  Mouse(m, 0x0C, 0, 0);          // switched off before the next poll
  m.mouse().HostMoveTo(20, 20);
  Mouse(m, 3);
  Mouse(m, 5, 0);
  EXPECT_TRUE(routine.calls.empty());
  // Switched on again: only what happens from now on is delivered.
  routine.Install(0x7F);
  // The move to (20, 20) came while the mask was 0 and was never queued, so there is nothing to
  // deliver.
  Mouse(m, 3);
  EXPECT_TRUE(routine.calls.empty());
  m.mouse().HostMoveTo(30, 30);
  Mouse(m, 3);
  EXPECT_EQ(routine.calls.size(), 1u);
}

TEST(MouseDriver, EventsFoundByTheHostDuringAPollAreDeliveredInThatPoll) {
  int polls = 0;
  CallbackHost host([&](Machine& mm, WaitKind, uint64_t) {
    // Each Position call polls once, so this fires in the second. The host runs before delivery
    // and before the registers are filled, so that same call returns the new position.
    if (++polls == 2) mm.mouse().HostMoveTo(77, 88);
  });
  Machine m(MachineProfile{}, &host);
  Mouse(m, 0);
  Routine routine(m);
  routine.Install(0x7F);
  EXPECT_EQ(Position(m), XY(320, 100));
  EXPECT_TRUE(routine.calls.empty());
  EXPECT_EQ(Position(m), XY(77, 88));
  ASSERT_EQ(routine.calls.size(), 1u);
  EXPECT_EQ(routine.calls[0].x, 77);
}

TEST(MouseDriver, TheRoutineRunsAsInterruptCodeAndMayCallTheDriver) {
  Machine m;
  Mouse(m, 0);
  std::vector<std::pair<int, int>> seen;
  Routine* self = nullptr;
  Routine routine(m, [&](Registers&) {
    ASSERT_TRUE(m.in_interrupt());
    const uint64_t t = m.now_ns();
    m.Out(0x80, 1);                  // its port accesses cost nothing
    Registers r = Mouse(m, 3);       // a nested poll: no time, no delivery
    seen.emplace_back(r.cx, r.dx);
    EXPECT_EQ(m.now_ns(), t);
    // Runs during the first delivery, with the press and release still queued; function 0Ch clears
    // them, so the delivery loop ends after one call.
    if (self->calls.size() == 1) Mouse(m, 0x0C, 0, 0);  // off from inside: the rest is dropped
  });
  // Set before the poll below, the first point at which the callback can run and use it.
  self = &routine;
  routine.Install(0x7F);
  m.mouse().HostMoveTo(10, 10);
  m.mouse().HostButton(MouseButton::Left, true);
  m.mouse().HostButton(MouseButton::Left, false);
  const uint64_t t = m.now_ns();
  Mouse(m, 3);
  // One poll's time in total: the nested function 3 inside the routine adds none.
  EXPECT_EQ(m.now_ns() - t, Machine::kInputPollNs);
  EXPECT_EQ(routine.calls.size(), 1u);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{10, 10}}));
  EXPECT_FALSE(m.in_interrupt());
}

TEST(MouseDriver, TextModeUsesPixelsOfEightPerCell) {
  Machine m;
  Mouse(m, 0);
  // Cells count from 1 here: 40 * 8 - 1 = 319 is the last pixel column of cell 40, and 103 the
  // last row of cell 13. The reset range of 640 by 200 pixels holds 80 by 25 such cells.
  Mouse(m, 4, 0, 40 * 8 - 1, 13 * 8 - 1);  // the centre cell (40, 13)
  EXPECT_EQ(Position(m), XY(319, 103));
  m.mouse().HostMoveTo(42 * 8, 20 * 8);
  EXPECT_EQ(Position(m), XY(336, 160));
}

}  // namespace
}  // namespace platform
