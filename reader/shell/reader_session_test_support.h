// ReaderSession: the whole reader run in-process on a fresh machine, its mouse driven by a
// timeline of actions at its input polls, with checks along the way; it ends by itself (the
// exit button) or by a window close (QuitRequested) once the timeline is done.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/mouse_driver.h"
#include "platform/devices/audio_sink.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/callback_host_test_support.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "reader/shell/reader.h"
#include "reader/shell/magazine_test_support.h"

namespace reader::testing {

using platform::MouseButton;

struct SessionOptions {
  Magazine magazine = Magazine::Full();
  Bytes config = Config(common::sound_device::kCovoxLpt1, 0x378);
  std::vector<std::string> words;  // the DOS command line
  platform::MachineProfile profile;
};

class ReaderSession {
 public:
  static constexpr uint64_t kMs = 1'000'000;
  // A run that has not ended this long after its last step has hung.
  static constexpr uint64_t kLimitNs = 120'000 * kMs;

  using Options = SessionOptions;

  explicit ReaderSession(Options options = Options())
      : host_([this](platform::Machine& m, platform::WaitKind kind, uint64_t) { Idle(m, kind); }),
        machine_(options.profile, &host_) {
    folder_.Write("KLT.LIB", options.magazine.Library());
    folder_.Write("KLT.CFG", options.config);
    machine_.dos().Mount('C', {folder_.path()});
    machine_.dos().SetCurrentDrive('C');
    machine_.dos().SetCommandLine(options.words);
    machine_.audio().Record(true);
    reader_.emplace(machine_);
  }

  platform::Machine& machine() { return machine_; }
  Reader& reader() { return *reader_; }
  const platform::TempFolder& folder() const { return folder_; }

  // --- The timeline, in ms after the reader's first input poll (the end of its start-up).
  // Steps run in order, one per input poll, each at the first poll at or after its time.
  void At(double ms, std::function<void()> action) {
    steps_.push_back({uint64_t(std::llround(ms * double(kMs))), std::move(action)});
  }
  void Move(double ms, int x, int y) {
    At(ms, [this, x, y] { machine_.mouse().HostMoveTo(x, y); });
  }
  void Press(double ms, MouseButton b = MouseButton::Left) {
    At(ms, [this, b] { machine_.mouse().HostButton(b, true); });
  }
  void Release(double ms, MouseButton b = MouseButton::Left) {
    At(ms, [this, b] { machine_.mouse().HostButton(b, false); });
  }
  // Move and press at ms, release 50 ms later (as the headless script's click).
  void Click(double ms, int x, int y, MouseButton b = MouseButton::Left) {
    At(ms, [this, x, y, b] {
      machine_.mouse().HostMoveTo(x, y);
      machine_.mouse().HostButton(b, true);
    });
    Release(ms + 50, b);
  }
  // Runs at every retrace wait (the start-up's fade).
  void OnRetrace(std::function<void()> hook) { retrace_ = std::move(hook); }

  // Runs the reader as main does. Returns the exit code: 0 when RunReader returned (the exit
  // button, or the window closed after the last step), else the process's code.
  int Run() {
    try {
      RunReader(*reader_);
      return 0;
    } catch (const platform::ProcessExit& e) {
      report_ = e.report;
      return e.code;
    }
  }

  const std::string& report() const { return report_; }
  bool quit_sent() const { return quit_sent_; }
  // Virtual time of the first input poll (0 before it).
  uint64_t start_ns() const { return start_ns_; }
  // The recorded output levels between two timeline times (ms after the start).
  std::vector<uint8_t> Audio(double from_ms, double to_ms) {
    const auto& levels = machine_.audio().recorded();
    auto index = [&](double ms) {
      double ns = double(start_ns_) + ms * double(kMs);
      return std::min(levels.size(), size_t(ns * platform::AudioSink::kRateHz / 1e9));
    };
    return std::vector<uint8_t>(levels.begin() + long(index(from_ms)),
                                levels.begin() + long(index(to_ms)));
  }
  // Timeline time now, in ms.
  double NowMs() const { return double(machine_.now_ns() - start_ns_) / double(kMs); }

 private:
  struct Step {
    uint64_t at_ns;
    std::function<void()> action;
  };

  void Idle(platform::Machine& m, platform::WaitKind kind) {
    if (kind != platform::WaitKind::InputPoll) {
      if (retrace_ && kind == platform::WaitKind::Retrace) retrace_();
      return;
    }
    if (!started_) {
      started_ = true;
      start_ns_ = m.now_ns();
    }
    const uint64_t t = m.now_ns() - start_ns_;
    if (next_ < steps_.size()) {
      if (steps_[next_].at_ns <= t) steps_[next_++].action();
      return;
    }
    const uint64_t end = steps_.empty() ? 0 : steps_.back().at_ns + 50 * kMs;
    if (t >= end && !quit_sent_) {
      quit_sent_ = true;
      throw platform::QuitRequested{};
    }
    if (t > end + kLimitNs) throw std::runtime_error("the reader did not end");
  }

  platform::TempFolder folder_;
  platform::CallbackHost host_;
  platform::Machine machine_;
  std::optional<Reader> reader_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::function<void()> retrace_;
  bool started_ = false;
  bool quit_sent_ = false;
  uint64_t start_ns_ = 0;
  std::string report_;
};

}  // namespace reader::testing
