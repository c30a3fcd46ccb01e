// Tests: the headless host's timeline at the program's wait points, captures, end and WAV.
#include "hosts/headless/headless_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "hosts/captures/captures.h"
#include "platform/bios/mouse_driver.h"
#include "platform/devices/vga.h"
#include "platform/devices/audio_sink.h"
#include "platform/dos/process.h"
#include "platform/machine.h"

namespace hosts {
namespace {

using platform::WaitKind;
// Checks the headless host by running small lambda programs on a real Machine and comparing what
// they see with exact virtual times. Scripts are parsed from inline text under the name t.script,
// which is why the expected reports begin with it. Many of the programs poll for ever and rely on
// the host to end them with a ProcessExit, which is caught and examined. Where the program ends by
// itself, the host is detached and then destroyed in an inner block, so that what its destructor
// prints or writes can be checked afterwards.
constexpr uint64_t kMs = 1'000'000;

// The streamed message is evaluated only when the check fails, which is when the variant holds the
// error text. EXPECT_TRUE does not stop the function, so after a failed parse the last line throws
// and ends the test.
Script Parsed(const std::string& text) {
  auto result = Script::Parse(text, "t.script");
  EXPECT_TRUE(std::holds_alternative<Script>(result)) << std::get<std::string>(result);
  return std::get<Script>(result);
}

// Runs `program` until it ends the run by a thrown ProcessExit, which is returned.
platform::ProcessExit RunUntilExit(const std::function<void()>& program) {
  try {
    program();
  } catch (const platform::ProcessExit& e) {
    return e;
  }
  // Reached only when the program returns by itself; the empty result lets the caller's checks go
  // on.
  ADD_FAILURE() << "the run did not end";
  return {};
}

// A file that cannot be opened gives an empty string, so callers must check for that themselves.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Records every change of the mouse that the program sees at its input polls.
struct MouseLog {
  std::vector<std::string> events;
  // Starting at -1, -1 makes the first look at a mouse anywhere on the screen count as a change.
  int x = -1, y = -1, buttons = 0;
  void Look(platform::Machine& m) {
    const auto& mouse = m.mouse();
    if (mouse.x() != x || mouse.y() != y || mouse.buttons() != buttons) {
      x = mouse.x();
      y = mouse.y();
      buttons = mouse.buttons();
      // Times are whole milliseconds of virtual time, rounded down.
      events.push_back(std::to_string(m.now_ns() / kMs) + ": " + std::to_string(x) + "," +
                       std::to_string(y) + " b" + std::to_string(buttons));
    }
  }
};

TEST(HeadlessHost, RunsInputAtTheFirstPollAtOrAfterItsTimeAndEndsWith125) {
  platform::Machine m;
  // The closing mickeys 0 0 moves nothing and so logs no event, but it still pushes the end of the
  // script out to 300.
  HeadlessHost host(m, Parsed("move 10 20\nclick 100 150\nwait 100\nmickeys 0 0\n"));
  m.set_host(&host);
  MouseLog log;
  auto exit = RunUntilExit([&] {
    while (true) {
      m.WaitPoint(WaitKind::InputPoll);
      log.Look(m);
    }
  });
  EXPECT_EQ(exit.code, 125);
  EXPECT_EQ(exit.report, "script ended");
  // Each poll passes 1 ms: the program sees the command's effect after the poll it ran in.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"1: 10,20 b0", "51: 100,150 b1", "101: 100,150 b0"}));
  EXPECT_EQ(m.now_ns(), 300 * kMs);  // click ends at 150, +100 wait, mickeys at 250, end 300
}

TEST(HeadlessHost, AProgramThatPollsRarelyStillSeesEveryPressAndRelease) {
  platform::Machine m;
  HeadlessHost host(m, Parsed("press left\nrelease left\npress right\nrelease right"));
  m.set_host(&host);
  MouseLog log;
  auto exit = RunUntilExit([&] {
    while (true) {
      // The polls fall at 300, 601, 902 and 1203, as each adds 1 ms to the delay. One command is
      // played at each however many are due, and the log shows it 1 ms later.
      m.Delay(300);
      m.WaitPoint(WaitKind::InputPoll);
      log.Look(m);
    }
  });
  EXPECT_EQ(exit.code, 125);
  EXPECT_EQ(log.events, (std::vector<std::string>{"301: 320,100 b1", "602: 320,100 b0",
                                                  "903: 320,100 b2", "1204: 320,100 b0"}));
}

TEST(HeadlessHost, CapturesRunAtTheirOwnTimeInsideLongWaitsAndAfterTheInputBeforeThem) {
  platform::Machine m;
  std::vector<std::string> shots;
  // This capture writes no file; it notes the path and the virtual time at which it was called.
  auto capture = [&](platform::Machine& machine, const ScriptCommand& c) {
    shots.push_back(c.path + "@" + std::to_string(machine.now_ns() / kMs));
  };
  HeadlessHost host(m, Parsed("wait 500\nscreenshot a\nmove 5 5\nscreenshot b\nscreenshot c"), {},
                    capture);
  m.set_host(&host);
  auto exit = RunUntilExit([&] {
    m.Delay(1000);                               // a inside the Delay, at exactly 500
    m.WaitPoint(WaitKind::Retrace, 1200 * kMs);  // b waits: the move needs an input poll
    // This poll returns right after the move, so b and c stay queued for the next wait although
    // their time has come.
    m.WaitPoint(WaitKind::InputPoll);            // the move at 1200
    m.Delay(10);                                 // b and c at 1201
    while (true) m.WaitPoint(WaitKind::InputPoll);
  });
  EXPECT_EQ(exit.code, 125);
  EXPECT_EQ(shots, (std::vector<std::string>{"a@500", "b@1201", "c@1201"}));
}

TEST(HeadlessHost, AnEmptyScriptEndsTheRunAtTheFirstInputPoll) {
  platform::Machine m;
  HeadlessHost host(m, Script{});
  m.set_host(&host);
  auto exit = RunUntilExit([&] {
    m.Delay(250);  // a program that does not poll runs on
    while (true) m.WaitPoint(WaitKind::InputPoll);
  });
  EXPECT_EQ(exit.code, 125);
  // The clock still reads 250 because the exit is thrown before the poll adds its own 1 ms.
  EXPECT_EQ(m.now_ns(), 250 * kMs);
}

TEST(HeadlessHost, KeysReachTheKeyboardControllerOnePerPoll) {
  platform::Machine m;
  std::vector<int> scans;
  // Plays the part of a keyboard interrupt routine: it reads the scan code from port 60h, then
  // sends end-of-interrupt to port 20h, without which the interrupt controller would hold back the
  // following keys.
  auto handler = m.vectors().Install([&](platform::Registers&) {
    scans.push_back(m.In(0x60));
    m.Out(0x20, 0x20);
  });
  m.vectors().Set(0x09, handler.address());
  HeadlessHost host(m, Parsed("type ab\nkey Up"));
  m.set_host(&host);
  auto exit = RunUntilExit([&] {
    while (true) m.WaitPoint(WaitKind::InputPoll);
  });
  EXPECT_EQ(exit.code, 125);
  // Each key gives a make code and then the same code with bit 7 set for its release: 1Eh and 9Eh
  // for a, 30h and B0h for b, 48h and C8h for Up.
  EXPECT_EQ(scans, (std::vector<int>{0x1E, 0x9E, 0x30, 0xB0, 0x48, 0xC8}));
}

TEST(HeadlessHost, ACommandThatCannotBeCarriedOutEndsTheRunWith64) {
  platform::Machine m;
  HeadlessHost host(m, Parsed("wait 10\ninsert-disk A 3"));
  m.set_host(&host);
  auto exit = RunUntilExit([&] {
    while (true) m.WaitPoint(WaitKind::InputPoll);
  });
  EXPECT_EQ(exit.code, 64);
  EXPECT_EQ(exit.report, "t.script:2: drive A: has no disk 3 (see --mount)");

  // A capture that fails at once ends the run with the same code. Only the start of the report is
  // compared, as the rest depends on the temporary folder and the system's error text.
  platform::Machine m2;
  HeadlessHost host2(m2, Parsed("screenshot " + testing::TempDir() + "no/dir/x.png"));
  m2.set_host(&host2);
  exit = RunUntilExit([&] { m2.WaitPoint(WaitKind::InputPoll); });
  EXPECT_EQ(exit.code, 64);
  EXPECT_EQ(exit.report.rfind("t.script:1: cannot write ", 0), 0u) << exit.report;
}

// Graphics screenshots are compressed behind the run: the files are those the plain
// capture (WriteScreenshot at the command's moment) writes for the same program and script,
// also for more screens than the writer holds waiting, and text screens in between.
TEST(HeadlessHost, GraphicsScreenshotsAreThoseThePlainCaptureWrites) {
  const std::string dir = testing::TempDir();
  // Runs one drawing program and one script with the given capture, so two runs differ only in how
  // their screenshots are written. An empty capture selects the host's own background writer.
  auto run = [&](const std::string& prefix, ScriptPlayer::Capture capture) {
    std::string text;
    for (int i = 0; i < 9; ++i)
      text += "wait 7\nscreenshot " + dir + prefix + std::to_string(i) + ".png\n";
    platform::Machine m;
    m.vga().SetMode(platform::DisplayMode::Vesa800x600x256);
    HeadlessHost host(m, Parsed(text), {}, std::move(capture));
    m.set_host(&host);
    return RunUntilExit([&] {
      for (uint8_t i = 0;; ++i) {
        // i counts polls, and so milliseconds. The screen is in text mode while i is 30 to 39,
        // which sends screenshots of that time down the plain path.
        if (i == 30) m.vga().SetMode(platform::DisplayMode::Text80x25Colour);
        if (i == 40) m.vga().SetMode(platform::DisplayMode::Vesa800x600x256);
        auto vram = m.vga().vram();
        // The block starts at one of 16 places from 0 to 600000 and, at 70000 bytes, reaches into
        // the next one. The contents keep changing between polls, so a picture taken at the wrong
        // moment can be told apart.
        size_t at = size_t(i % 16) * 40000;
        std::fill(vram.begin() + long(at), vram.begin() + long(at + 70000), uint8_t(i * 3 + 1));
        // Port 3C8h selects the DAC entry, and three writes to 3C9h set its red, green and blue.
        // These are 6-bit values, hence i % 64.
        m.Out(0x3C8, i);
        m.Out(0x3C9, 63);
        m.Out(0x3C9, i % 64);
        m.Out(0x3C9, 0);
        m.WaitPoint(WaitKind::InputPoll);
      }
    });
  };
  auto plain = run("plain", [](platform::Machine& m, const ScriptCommand& c) {
    WriteScreenshot(m, c.path);
  });
  auto behind = run("behind", {});
  EXPECT_EQ(plain.code, 125);
  EXPECT_EQ(behind.code, 125);
  for (int i = 0; i < 9; ++i) {
    std::string a = Slurp(dir + "behind" + std::to_string(i) + ".png");
    // Without this check two missing files would compare as equal.
    EXPECT_FALSE(a.empty()) << i;
    // Comparing inside EXPECT_TRUE keeps the binary PNG bytes out of the failure message.
    EXPECT_TRUE(a == Slurp(dir + "plain" + std::to_string(i) + ".png")) << i;
  }
}

TEST(HeadlessHost, AScreenshotThatFailsWhileWrittenEndsTheRunWith64) {
  // /dev/full can be opened but refuses every write with "no space", so the failure appears while
  // the picture is being written and not when the file is opened.
  if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
  {
    platform::Machine m;
    m.vga().SetMode(platform::DisplayMode::Vesa800x600x256);
    HeadlessHost host(m, Parsed("wait 10\nscreenshot /dev/full\nwait 10"));
    m.set_host(&host);
    auto exit = RunUntilExit([&] {
      while (true) m.WaitPoint(WaitKind::InputPoll);
    });
    EXPECT_EQ(exit.code, 64);
    EXPECT_EQ(exit.report, "t.script:2: cannot write /dev/full (No space left on device)");
  }
  {  // the program ends by itself first: the launcher asks
    platform::Machine m;
    m.vga().SetMode(platform::DisplayMode::Vesa800x600x256);
    HeadlessHost host(m, Parsed("screenshot /dev/full\nwait 1000"));
    m.set_host(&host);
    // The screenshot is played inside this Delay. The script's end is tested only at input polls,
    // so no exit is thrown and the failure is left for FinishScreenshots to return.
    m.Delay(5);
    m.set_host(nullptr);
    EXPECT_EQ(host.FinishScreenshots(),
              "t.script:1: cannot write /dev/full (No space left on device)");
    // A failure is handed out once; asking again finds nothing.
    EXPECT_EQ(host.FinishScreenshots(), std::nullopt);
    // Capturing starts just before the block closes, so it covers what the host's destructor
    // prints.
    testing::internal::CaptureStderr();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // reported once
}

TEST(HeadlessHost, SaysWhichLineTheProgramEndedBefore) {
  testing::internal::CaptureStderr();
  {
    platform::Machine m;
    HeadlessHost host(m, Parsed("wait 10\nmove 1 1\nmove 2 2"));
    m.set_host(&host);
    // The program stops at 5, before the move at 10. Only the first of the two unplayed commands
    // is named.
    m.Delay(5);
    m.set_host(nullptr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t.script:2: not reached: the program ended first\n");
}

TEST(HeadlessHost, RecordsTheSoundOutputAsWav) {
  std::string path = testing::TempDir() + "headless.wav";
  {
    // The inner block destroys the host, which finishes the WAV file, before the file is read
    // back.
    platform::Machine m;
    HeadlessHost host(m, Script{}, path);
    m.set_host(&host);
    m.Delay(1000);
    m.set_host(nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GE(b.size(), 44u);
  // Bytes 40 to 43 of a plain 44-byte WAV header hold the size of the sound data, low byte first.
  // With one byte per level, one second comes to kRateHz bytes, give or take one.
  uint32_t data = uint32_t(b[40]) | uint32_t(b[41]) << 8 | uint32_t(b[42]) << 16 | uint32_t(b[43]) << 24;
  EXPECT_NEAR(double(data), platform::AudioSink::kRateHz, 1.0);  // one second of levels
}

}  // namespace
}  // namespace hosts
