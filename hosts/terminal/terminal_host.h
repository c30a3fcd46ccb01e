// TerminalHost: the text screen in a terminal, with its keys and mouse, in wall-clock time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/audio/pacer.h"
#include "hosts/audio/wav_writer.h"
#include "hosts/terminal/input_feeder.h"
#include "hosts/terminal/input_parser.h"
#include "hosts/terminal/screen_renderer.h"
#include "hosts/terminal/terminal_session.h"
#include "platform/host_io.h"

namespace platform {
class Machine;
}

namespace hosts {

struct HostSetup;

// At every wait point: signals, then what the terminal sent (see InputFeeder; mouse moves are
// relative unless --mouse absolute is given), then the changed cells drawn (centred in a larger
// terminal, a message in a smaller one), the speaker's beep rung as the terminal bell, and
// virtual time brought to the wall clock. An input poll that finds nothing sleeps until
// input comes or kIdleMs pass, so a spinning program costs no CPU. Ctrl+C (or SIGINT) ends
// the program as a quit request, SIGTERM and SIGHUP with exit code 128 + the signal.
// Ctrl+F4 changes the disk of a floppy drive with several (a notice below the screen where
// the terminal has a row to spare). Keys and clicks made while the terminal is too small to
// show the screen are dropped: the user could not see what they would do. Keys waiting for
// the BIOS buffer go in at every poll without a sleep, as fast as the program reads them.
class TerminalHost : public platform::Host {
 public:
  static constexpr int kIdleMs = 20;         // longest sleep of an idle input poll
  // A lone ESC after this long is the Esc key: long enough for the rest of a sequence to come
  // over a slow link. ESCDELAY (milliseconds, as curses reads it) sets another wait.
  static constexpr int kEscapeMs = 100;
  static constexpr int kMaxEscapeMs = 5000;
  static constexpr int kFrameMs = 10;        // shortest time between two frames
  static constexpr int kBellGapMs = 100;     // bells closer together are rung once

  // Throws std::runtime_error when the terminal cannot be used.
  TerminalHost(platform::Machine& machine, const HostSetup& setup);
  ~TerminalHost() override;

  void Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) override;

 private:
  using Clock = std::chrono::steady_clock;

  void CheckSignals();
  bool Pump(int timeout_ms);  // true when something came
  void Apply(const TerminalEvent& event);
  bool TooSmall() const;
  void ChangeDisk();
  void ShowNotice(bool screen_cleared);
  void Present(bool force);
  void RingBell();
  void DrainAudio();
  void CatchUp();  // virtual time to the wall clock
  uint64_t WallNs() const;

  platform::Machine& machine_;
  TerminalSession session_;
  InputParser parser_;
  ScreenRenderer renderer_;
  Pacer pacer_{0};
  std::unique_ptr<WavWriter> wav_;
  InputFeeder feeder_;
  TerminalSession::Size size_{};
  std::string shownMessage_;
  int escapeMs_ = kEscapeMs;
  std::string notice_;  // the disk now in, below the screen
  bool noticeShown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastFrame_{}, lastBell_{};
  bool wasSounding_ = false;
};

}  // namespace hosts
