// Tests: the SDL host's key mapping, events into the machine, window close and F12, with
// SDL's dummy video and audio drivers.
#include "hosts/sdl/sdl_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "hosts/captures/png.h"
#include "hosts/options/options.h"
#include "hosts/sdl/sdl_keys.h"
#include "platform/bios/mouse_driver.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace hosts {
namespace {

TEST(BiosKeyForSdl, NamedKeysAndCombinationsBecomeBiosKeysCharactersAreLeftToTextInput) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::optional<BiosKey> key;
  } cases[] = {
      {SDLK_RETURN, 0, BiosKey{0x1C, 0x0D}},
      {SDLK_KP_ENTER, 0, BiosKey{0x1C, 0x0D}},
      {SDLK_ESCAPE, 0, BiosKey{0x01, 0x1B}},
      {SDLK_BACKSPACE, 0, BiosKey{0x0E, 0x08}},
      {SDLK_UP, 0, BiosKey{0x48, 0}},
      {SDLK_UP, KMOD_SHIFT, BiosKey{0x48, 0}},
      {SDLK_PAGEDOWN, 0, BiosKey{0x51, 0}},
      {SDLK_DELETE, 0, BiosKey{0x53, 0}},
      {SDLK_F1, 0, BiosKey{0x3B, 0}},
      {SDLK_F10, KMOD_LSHIFT, BiosKey{0x5D, 0}},
      {SDLK_F2, KMOD_LALT, BiosKey{0x69, 0}},
      {SDLK_d, KMOD_LALT, BiosKey{0x20, 0}},
      {SDLK_c, KMOD_RCTRL, BiosKey{0x2E, 3}},
      {SDLK_TAB, KMOD_SHIFT, BiosKey{0x0F, 0}},
      {SDLK_KP_8, 0, BiosKey{0x48, 0}},
      {SDLK_KP_8, KMOD_NUM, std::nullopt},
      {SDLK_a, 0, std::nullopt},
      {SDLK_a, KMOD_SHIFT, std::nullopt},
      {SDLK_1, 0, std::nullopt},
      {SDLK_F11, 0, std::nullopt},
      {SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BiosKeyForSdl(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym);
}

class SdlHostTest : public testing::Test {
 protected:
  SdlHostTest() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    options_.no_audio = true;
    info_.name = "klt-test";
    host_ = std::make_unique<SdlHost>(machine_, HostSetup{options_, info_, "test", nullptr});
    machine_.set_host(host_.get());
    keys_ = machine_.vectors().Install([this](platform::Registers&) {
      scans_.push_back(machine_.In(0x60));
      machine_.Out(0x20, 0x20);
    });
    machine_.vectors().Set(0x09, keys_.address());
  }
  ~SdlHostTest() override { machine_.set_host(nullptr); }

  void Poll() { machine_.WaitPoint(platform::WaitKind::InputPoll); }

  hosts::LaunchOptions options_;
  hosts::ProgramInfo info_;
  platform::Machine machine_;
  std::unique_ptr<SdlHost> host_;
  platform::HandlerRegistration keys_;
  std::vector<int> scans_;
};

TEST_F(SdlHostTest, KeysAndTextReachTheKeyboardController) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.sym = SDLK_UP;
  SDL_PushEvent(&down);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "a");
  SDL_PushEvent(&text);
  Poll();
  EXPECT_EQ(scans_, (std::vector<int>{0x48, 0xC8, 0x1E, 0x9E}));
}

TEST_F(SdlHostTest, ThePointerMovesTheDriverInScreenPixelsAndCellsTimesEightInTextMode) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 400;
  motion.motion.y = 300;
  SDL_PushEvent(&motion);
  Poll();
  EXPECT_EQ(machine_.mouse().x(), 320);  // text mode at start: 800x600 onto 640x200
  EXPECT_EQ(machine_.mouse().y(), 100);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&press);
  Poll();
  EXPECT_EQ(machine_.mouse().buttons(), 2);
}

TEST_F(SdlHostTest, APressAndReleaseArrivingTogetherReachTheProgramInTwoPolls) {
  auto push = [](Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = button;
    }
    SDL_PushEvent(&e);
  };
  // A tap: press, release, a move after it, and a second tap, all before one poll.
  push(SDL_MOUSEBUTTONDOWN, 0, 0);
  push(SDL_MOUSEBUTTONUP, 0, 0);
  push(SDL_MOUSEMOTION, 400, 300);
  push(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT);
  push(SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_RIGHT);
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    Poll();
    seen.push_back(machine_.mouse().buttons());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 2, 0, 0}));
  EXPECT_EQ(machine_.mouse().x(), 320);  // the move came after the first release, in order
  // Moves with no button change waiting go straight through.
  push(SDL_MOUSEMOTION, 0, 0);
  Poll();
  EXPECT_EQ(machine_.mouse().x(), 0);
}

TEST_F(SdlHostTest, TheHostsKeysMuteSetTheVolumePauseAndNeverReachTheProgram) {
  auto press = [](SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  press(SDLK_F8, KMOD_LCTRL);
  Poll();
  EXPECT_EQ(host_->volume(), 0);
  EXPECT_EQ(host_->title(), "test - muted");
  press(SDLK_F8, KMOD_LCTRL);
  press(SDLK_F11, KMOD_RCTRL);
  press(SDLK_F11, KMOD_RCTRL);
  Poll();
  EXPECT_EQ(host_->volume(), 80);
  EXPECT_EQ(host_->title(), "test - volume 80%");
  press(SDLK_F12, KMOD_LCTRL);  // with Ctrl: louder, no screenshot
  Poll();
  EXPECT_EQ(host_->volume(), 90);
  // Pause: the poll does not return until Pause comes again, and virtual time stood still.
  uint64_t at = platform::HostIo(machine_).now_ns();
  press(SDLK_PAUSE, 0);
  std::string title_while_paused;
  std::chrono::steady_clock::time_point resumed;
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    resumed = std::chrono::steady_clock::now();
    press(SDLK_PAUSE, 0);
  });
  auto start = std::chrono::steady_clock::now();
  Poll();
  auto end = std::chrono::steady_clock::now();
  resume.join();
  EXPECT_GE(end - start, std::chrono::milliseconds(250));
  EXPECT_FALSE(host_->paused());
  // Virtual time moved at most by the wall time since Pause came again (on a loaded machine
  // that may be long), never by the 300 ms of the pause.
  const auto since_resume =
      uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(end - resumed).count());
  EXPECT_LE(platform::HostIo(machine_).now_ns() - at, since_resume + 1'000'000u);
  EXPECT_TRUE(scans_.empty());
}

TEST_F(SdlHostTest, ClosingTheWindowRequestsQuitOnce) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(Poll(), platform::QuitRequested);
  EXPECT_NO_THROW(Poll());  // the program's own shutdown may wait again
}

TEST_F(SdlHostTest, F12SavesNumberedScreenshotsInTheWorkingFolder) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "sdl_f12";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  SDL_Event f12{};
  f12.type = SDL_KEYDOWN;
  f12.key.keysym.sym = SDLK_F12;
  SDL_PushEvent(&f12);
  SDL_PushEvent(&f12);
  testing::internal::CaptureStderr();
  Poll();
  std::string err = testing::internal::GetCapturedStderr();
  std::filesystem::current_path(old);
  EXPECT_EQ(err, "klt-test: saved " + (dir / "klt-test-0001.png").string() + "\nklt-test: saved " +
                     (dir / "klt-test-0002.png").string() + "\n");
  RgbImage shot = ReadPngRgb((dir / "klt-test-0002.png").string());
  EXPECT_EQ(shot.width, 720);  // text mode: the 9x16 cells
  EXPECT_EQ(shot.height, 400);
  EXPECT_TRUE(scans_.empty());  // F12 is the host's, not the program's
}

TEST_F(SdlHostTest, FramesGoOutOnlyWhenTheScreenChangedAndAtMostOnceARetrace) {
  platform::Registers mode;  // graphics mode: in text mode the blinking cursor is a change
  mode.ax = 0x4F02;
  mode.bx = 0x0103;
  machine_.Int(0x10, mode);
  Poll();  // the first look at the screen shows it
  uint64_t start = host_->frames_presented();
  EXPECT_EQ(start, 1u);
  // A program that only polls for 200 ms of virtual time: nothing new to show.
  uint64_t until = machine_.now_ns() + 200'000'000;
  while (machine_.now_ns() < until) Poll();
  EXPECT_EQ(host_->frames_presented(), start);
  // One that writes the screen at every poll: one frame a retrace at the most.
  uint32_t cell = 0xA0000;
  uint64_t from = machine_.now_ns();
  until = from + 200'000'000;
  while (machine_.now_ns() < until) {
    machine_.memory().Write8(cell, uint8_t(machine_.memory().Read8(cell) + 1));
    Poll();
  }
  uint64_t retraces =
      machine_.now_ns() / platform::Vga::kFrameNs - from / platform::Vga::kFrameNs + 1;
  uint64_t shown = host_->frames_presented() - start;
  EXPECT_GE(shown, 2u);
  EXPECT_LE(shown, retraces);
}

TEST_F(SdlHostTest, InputAScreenChangeOrABeamWaitEndTheLongRunAheadAtOnce) {
  machine_.set_host(nullptr);
  host_.reset();
  options_.no_audio = false;  // SDL's dummy sound card sets the pace
  host_ = std::make_unique<SdlHost>(machine_, HostSetup{options_, info_, "test", nullptr});
  machine_.set_host(host_.get());
  platform::Registers mode;  // graphics mode: in text mode the blinking cursor is a change
  mode.ax = 0x4F02;
  mode.bx = 0x0103;
  machine_.Int(0x10, mode);
  auto until_quiet = [&] {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!host_->quiet() && std::chrono::steady_clock::now() < give_up) Poll();
    return host_->quiet();
  };
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 400;
  motion.motion.y = 300;
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  for (const Case& c : std::vector<Case>{
           {"input",
            [&] {
              SDL_PushEvent(&motion);
              Poll();
            }},
           {"a change on the screen",
            [&] {
              machine_.memory().Write8(0xA0000, uint8_t(machine_.memory().Read8(0xA0000) + 1));
              Poll();
            }},
           {"a wait for the beam",
            [&] {
              machine_.WaitPoint(platform::WaitKind::Retrace, machine_.now_ns() + 1'000'000);
            }},
       }) {
    ASSERT_TRUE(until_quiet()) << "before " << c.what;
    c.act();
    EXPECT_FALSE(host_->quiet()) << c.what;
  }
}

TEST_F(SdlHostTest, TheSoundCardsBufferFitsTheLatencyAndTheRingHoldsTwoPulls) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  const double rate = platform::HostIo::kAudioRateHz;
  for (int asked_ms : {0, 5, 14, 30, 50, 500}) {
    SdlAudio audio(100, 0, asked_ms);
    double latency_ms = asked_ms ? asked_ms : SdlAudio::kDefaultLatencyMs;
    double buffer_ms = 1000.0 * audio.device_buffer() / audio.device_rate();
    double pull = audio.device_buffer() * rate / audio.device_rate();
    // A pull never empties the ring, and the ring is never shorter than asked.
    EXPECT_GE(double(audio.latency_levels()), 2 * pull) << asked_ms;
    EXPECT_GE(double(audio.latency_levels()) + 1, latency_ms * rate / 1000) << asked_ms;
    // The buffer (one wake-up of the audio thread each) as long as three quarters allow.
    if (audio.device_buffer() > 128) {
      EXPECT_LE(buffer_ms, 0.75 * latency_ms) << asked_ms;
    }
    if (audio.device_buffer() < 4096) {
      EXPECT_GT(2 * buffer_ms, 0.75 * latency_ms) << asked_ms;
    }
    EXPECT_EQ(audio.low_water(), audio.latency_levels() / 2) << asked_ms;
  }
}

}  // namespace
}  // namespace hosts
