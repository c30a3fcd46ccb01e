// Tests of the key reader: key codes of keys, mouse moves and clicks, and the beep.
#include <gtest/gtest.h>

#include "installer/textui/textui_test_support.h"

namespace installer {
namespace {

using platform::MouseButton;
using testing::InputRanOut;
using testing::NoMouse;
using testing::TestRig;

TEST(KeyCodes, ExtendedKeys) {
  struct Case {
    uint8_t scan;
    std::optional<KeyCode> code;
  };
  const Case cases[] = {
      {15, 143},  {16, 144},  {25, 153},  {30, 158}, {32, AltD}, {38, 166}, {44, 172},
      {50, 178},  {59, 187},  {68, 196},  {71, Home}, {72, Up},  {73, PgUp}, {75, Left},
      {77, Right}, {79, End}, {80, Down}, {81, PgDn}, {82, Ins}, {83, Del}, {127, 255},
      {128, 134}, {140, 146},
      // dropped
      {0, {}}, {1, {}}, {3, {}}, {14, {}}, {26, {}}, {29, {}}, {39, {}}, {43, {}}, {51, {}},
      {58, {}}, {69, {}}, {70, {}}, {74, {}}, {76, {}}, {78, {}}, {141, {}}, {255, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtendedKeyCode(c.scan), c.code) << int(c.scan);
}

TEST(KeyReader, KeysGiveTheirCodesAndDroppedExtendedKeysReadOn) {
  TestRig rig;
  rig.Key(0x1E, 'a');
  rig.Key(Enter);
  rig.Key(Backspace);
  rig.Key(0x4E, 0);  // dropped (scan 78)
  rig.Key(0x01, 0);  // dropped (scan 1)
  rig.Key(0x47, 0);  // Home
  rig.Key(0x20, 0);  // Alt+D
  EXPECT_EQ(rig.ui().ReadKeyCode(), 'a');
  EXPECT_EQ(rig.ui().ReadKeyCode(), Enter);
  EXPECT_EQ(rig.ui().ReadKeyCode(), Backspace);
  EXPECT_EQ(rig.ui().ReadKeyCode(), Home);
  EXPECT_EQ(rig.ui().ReadKeyCode(), AltD);
  EXPECT_THROW(rig.ui().ReadKeyCode(), InputRanOut);
}

TEST(KeyReader, MouseMovesOfTwoCellsFromTheCentre) {
  struct Case {
    int column, row;
    KeyCode expected;  // 0: no event, the key that follows is read
  };
  const Case cases[] = {
      {40, 15, MouseDown}, {40, 25, MouseDown}, {40, 11, MouseUp},  {40, 1, MouseUp},
      {42, 13, MouseRight}, {80, 13, MouseRight}, {38, 13, MouseLeft}, {1, 13, MouseLeft},
      {45, 16, MouseDown}, {30, 10, MouseUp},  // rows before columns
      {40, 14, 0}, {40, 12, 0}, {41, 13, 0}, {39, 13, 0}, {41, 14, 0}, {40, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.column << "," << c.row);
    TestRig rig;
    rig.Wait(3);
    rig.MoveCell(c.column, c.row);
    rig.Key(0x1E, 'k');
    EXPECT_EQ(rig.ui().ReadKeyCode(), c.expected ? c.expected : KeyCode('k'));
    if (c.expected) {
      // The next call puts the pointer back in the centre cell (40, 13) and reads the key.
      EXPECT_EQ(rig.ui().ReadKeyCode(), 'k');
      EXPECT_EQ(rig.machine().mouse().x(), 319);
      EXPECT_EQ(rig.machine().mouse().y(), 103);
    }
  }
}

TEST(KeyReader, ClicksAndTheirWait) {
  struct Case {
    const char* what;
    std::function<void(TestRig&)> input;
    KeyCode expected;
  };
  const Case cases[] = {
      {"left", [](TestRig& r) { r.Click(MouseButton::Left); }, LeftClick},
      {"right", [](TestRig& r) { r.Click(MouseButton::Right); }, RightClick},
      {"both", [](TestRig& r) {
         r.machine().mouse().HostButton(MouseButton::Left, true);
         r.machine().mouse().HostButton(MouseButton::Right, true);
       }, 'k'},  // both held: no click, the key is read
      {"middle", [](TestRig& r) { r.Click(MouseButton::Middle); }, 'k'},
      // A click is one button alone: with the middle one held as well it is none.
      {"left and middle", [](TestRig& r) {
         r.machine().mouse().HostButton(MouseButton::Left, true);
         r.machine().mouse().HostButton(MouseButton::Middle, true);
       }, 'k'},
      {"right and middle", [](TestRig& r) {
         r.machine().mouse().HostButton(MouseButton::Right, true);
         r.machine().mouse().HostButton(MouseButton::Middle, true);
       }, 'k'},
      {"a move in the same pass wins", [](TestRig& r) {
         r.Probe([](platform::Machine& m) {
           m.mouse().HostMoveTo(39 * 8, 15 * 8);
           m.mouse().HostButton(MouseButton::Left, true);
         });
         r.Button(MouseButton::Left, false);
       }, MouseDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRig rig;
    c.input(rig);
    rig.Key(0x1E, 'k');
    const uint64_t start = rig.machine().now_ns();
    EXPECT_EQ(rig.ui().ReadKeyCode(), c.expected);
    if (c.expected == LeftClick || c.expected == RightClick) {
      EXPECT_GE(rig.machine().now_ns() - start, 200u * 1000000);
    }
  }
}

TEST(KeyReader, AClickWaitsUntilThePressCounterStaysZero) {
  TestRig rig;
  rig.Button(MouseButton::Left, true);
  // Seen by function 3 at once; after the 200 ms wait the press counter is asked until it
  // reads 0: the second press, at 100 ms, keeps it going once more.
  rig.Button(MouseButton::Left, false);
  rig.Button(MouseButton::Left, true);
  rig.Button(MouseButton::Left, false);
  rig.Key(0x1E, 'k');
  EXPECT_EQ(rig.ui().ReadKeyCode(), LeftClick);
  EXPECT_EQ(rig.ui().ReadKeyCode(), 'k');
  EXPECT_EQ(rig.pendingInput(), 0u);
}

TEST(KeyReader, AMouseEventLeavesAWaitingKeyForTheNextCall) {
  TestRig rig;
  rig.machine().keyboard().HostKey(0x10, 'w');  // waiting before the call
  rig.MoveCell(40, 20);                          // arrives at the first mouse poll
  EXPECT_EQ(rig.ui().ReadKeyCode(), MouseDown);
  EXPECT_EQ(rig.ui().ReadKeyCode(), 'w');
}

TEST(KeyReader, MousePresence) {
  {
    TestRig rig(NoMouse());
    EXPECT_FALSE(rig.ui().mousePresent());
    rig.Key(0x1E, 'a');
    EXPECT_EQ(rig.ui().ReadKeyCode(), 'a');
  }
  {
    TestRig rig;
    EXPECT_TRUE(rig.ui().mousePresent());
  }
  {
    // A vector whose offset word is 0 counts as no driver, whatever it points to.
    TestRig rig({}, false);
    platform::FarPtr v = rig.machine().vectors().Get(0x33);
    rig.machine().vectors().Set(0x33, platform::FarPtr{0, v.segment});
    rig.StartUi();
    EXPECT_FALSE(rig.ui().mousePresent());
  }
  {
    // A driver whose reset answers AX = 0 is not installed.
    TestRig rig({}, false);
    auto reset0 = rig.machine().vectors().Install([](platform::Registers& r) {
      if (r.ax == 0) r.ax = 0;
    });
    rig.machine().vectors().Set(0x33, reset0.address());
    rig.StartUi();
    EXPECT_FALSE(rig.ui().mousePresent());
  }
}

TEST(KeyReader, WithoutAMouseMovesAreNotAsked) {
  TestRig rig(NoMouse());
  rig.MoveCell(40, 20);  // the host moves a mouse the machine has no driver for
  rig.Key(0x1E, 'a');
  EXPECT_EQ(rig.ui().ReadKeyCode(), 'a');
}

TEST(KeyReader, BeepPlays500HzFor50Ms) {
  TestRig rig;
  rig.machine().ports().recorded().clear();
  const uint64_t start = rig.machine().now_ns();
  rig.ui().Beep();
  const auto& w = rig.machine().ports().recorded();
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[0], (platform::PortBus::Write{0x43, 0xB6}));  // counter 2, low+high, mode 3
  EXPECT_EQ(w[1], (platform::PortBus::Write{0x42, 0x52}));  // 1193180 / 500 = 2386 = 0952h
  EXPECT_EQ(w[2], (platform::PortBus::Write{0x42, 0x09}));
  EXPECT_EQ(w[3].port, 0x61);
  EXPECT_EQ(w[3].value & 3, 3);  // gate and speaker on
  EXPECT_EQ(w[4].port, 0x61);
  EXPECT_EQ(w[4].value & 3, 0);
  EXPECT_GE(rig.machine().now_ns() - start, 50u * 1000000);
  EXPECT_LT(rig.machine().now_ns() - start, 51u * 1000000);
}

}  // namespace
}  // namespace installer
