// TerminalHost: presents the text cells in the terminal and feeds its keys and mouse.
#include "hosts/terminal/terminal_host.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hosts/common/frame.h"
#include "hosts/common/host_setup.h"
#include "hosts/terminal/colour_mode.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/bios/mouse_driver.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/audio_sink.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/sound.h"
#include "platform/devices/vga.h"
#include "platform/dos/process.h"
#include "platform/machine.h"

namespace hosts {
namespace {
constexpr size_t kBiosBufferKeys = 15;
constexpr int kCellPixels = 8;
constexpr int kWheelCells = 2;
}  // namespace

TerminalHost::TerminalHost(platform::Machine& machine, const HostSetup& setup)
    : machine_(machine),
      session_(STDIN_FILENO, STDOUT_FILENO),
      renderer_(DetectColourMode(STDOUT_FILENO)),
      mouseRelative_(setup.options.mouse_relative) {
  if (!setup.options.wav.empty())
    wav_ = std::make_unique<WavWriter>(setup.options.wav,
                                       uint32_t(std::lround(platform::AudioSink::kRateHz)));
  size_ = session_.size();
}

TerminalHost::~TerminalHost() {
  DrainAudio();
  if (wav_ && !wav_->Finish()) std::fprintf(stderr, "cannot finish the WAV file\n");
}

uint64_t TerminalHost::WallNs() const {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count());
}

void TerminalHost::CheckSignals() {
  if (session_.TakeInterrupt()) throw platform::QuitRequested{};
  if (int sig = session_.TakeTermination()) throw platform::ProcessExit{128 + sig, ""};
  if (session_.hung_up()) throw platform::ProcessExit{128 + 1, ""};
  if (session_.TakeResize()) {
    size_ = session_.size();
    renderer_.Invalidate();
    shownMessage_.clear();
    dirty_ = true;
  }
}

bool TerminalHost::Pump(int timeout_ms) {
  std::string bytes;
  if (!session_.Read(bytes, timeout_ms) && !parser_.pending()) return false;
  std::vector<TerminalEvent> events;
  parser_.Feed(bytes, events);
  // The rest of an escape sequence comes at once; a lone ESC is the Esc key.
  while (parser_.pending()) {
    std::string more;
    if (!session_.Read(more, kEscapeMs)) {
      parser_.Flush(events);
      break;
    }
    parser_.Feed(more, events);
  }
  for (const TerminalEvent& e : events) Apply(e);
  FeedKeys();
  return !events.empty();
}

void TerminalHost::Apply(const TerminalEvent& event) {
  switch (event.kind) {
    case TerminalEvent::Kind::Quit:
      throw platform::QuitRequested{};
    case TerminalEvent::Kind::Suspend:
      session_.Suspend();
      break;
    case TerminalEvent::Kind::Key:
      keys_.push_back(event.key);
      break;
    case TerminalEvent::Kind::Mouse:
      ApplyMouse(event.mouse);
      break;
  }
}

// Keys go in one at a time while the controller is idle and the BIOS buffer has room, so
// that a pasted text is not cut at the buffer's 15 keys.
void TerminalHost::FeedKeys() {
  platform::KeyboardController& kbd = machine_.keyboard();
  while (!keys_.empty() && kbd.queued() == 0 && !kbd.output_full() &&
         machine_.keyboard_bios().buffered() < kBiosBufferKeys) {
    BiosKey k = keys_.front();
    keys_.pop_front();
    kbd.HostKey(k.scan, k.ascii);
  }
}

void TerminalHost::ApplyMouse(const MouseReport& report) {
  platform::MouseDriver& mouse = machine_.mouse();
  // The report's cell on the 80x25 screen, which stands in the middle of the terminal.
  const int ox = std::max(0, (size_.columns - hosts::kTextColumns) / 2);
  const int oy = std::max(0, (size_.rows - hosts::kTextRows) / 2);
  const int column = std::clamp(report.column - ox, 1, hosts::kTextColumns);
  const int row = std::clamp(report.row - oy, 1, hosts::kTextRows);
  using A = MouseReport::Action;
  if (report.action == A::WheelUp || report.action == A::WheelDown) {
    const int dy = (report.action == A::WheelUp ? -kWheelCells : kWheelCells) * kCellPixels;
    mouse.HostMoveTo(mouse.x(), mouse.y() + dy);
    return;
  }
  if (mouseRelative_) {
    if (lastMouseColumn_ != 0)
      mouse.HostMoveTo(mouse.x() + (column - lastMouseColumn_) * kCellPixels,
                       mouse.y() + (row - lastMouseRow_) * kCellPixels);
  } else {
    mouse.HostMoveTo((column - 1) * kCellPixels, (row - 1) * kCellPixels);
  }
  lastMouseColumn_ = column;
  lastMouseRow_ = row;
  if (report.action == A::Press && report.button >= 0 && report.button <= 2) {
    mouse.HostButton(platform::MouseButton(report.button), true);
    buttonsDown_ |= uint8_t(1u << report.button);
  } else if (report.action == A::Release) {
    for (int b = 0; b <= 2; ++b) {
      if ((report.button == b || report.button < 0) && (buttonsDown_ & (1u << b))) {
        mouse.HostButton(platform::MouseButton(b), false);
        buttonsDown_ &= uint8_t(~(1u << b));
      }
    }
  }
}

void TerminalHost::Present(bool force) {
  const Clock::time_point now = Clock::now();
  if (!force && now - lastFrame_ < std::chrono::milliseconds(kFrameMs)) return;
  std::string message;
  if (size_.columns < hosts::kTextColumns || size_.rows < hosts::kTextRows) {
    message = "The terminal is " + std::to_string(size_.columns) + "x" + std::to_string(size_.rows) +
              ": please make it at least 80x25 to see the screen.";
  } else if (!platform::IsTextMode(machine_.vga().mode())) {
    message = "This screen is in graphics mode, which the terminal cannot show: run with the "
              "SDL window (--host sdl) or headless.";
  }
  if (!message.empty()) {
    if (message != shownMessage_) {
      session_.Write(CentredMessage(message, size_.columns, size_.rows));
      shownMessage_ = message;
      renderer_.Invalidate();
    }
    lastFrame_ = now;
    return;
  }
  shownMessage_.clear();
  const platform::VideoBios::TextCursor c = machine_.video_bios().text_cursor();
  TerminalCursor cursor;
  cursor.visible = c.visible && c.column < hosts::kTextColumns && c.row < hosts::kTextRows;
  cursor.column = c.column + 1;
  cursor.row = c.row + 1;
  cursor.block = (c.end & 0x1F) - (c.start & 0x1F) >= 3;
  const int ox = (size_.columns - hosts::kTextColumns) / 2 + 1;
  const int oy = (size_.rows - hosts::kTextRows) / 2 + 1;
  const bool mono = machine_.vga().mode() == platform::DisplayMode::Text80x25Mono;
  std::string frame = renderer_.Render(TextCells(machine_), mono, cursor, ox, oy);
  if (!frame.empty()) session_.Write(frame);
  lastFrame_ = now;
  dirty_ = false;
}

void TerminalHost::RingBell() {
  const bool sounding = machine_.speaker().sounding();
  if (sounding && !wasSounding_) {
    const Clock::time_point now = Clock::now();
    if (now - lastBell_ >= std::chrono::milliseconds(kBellGapMs)) {
      session_.Write("\a");
      lastBell_ = now;
    }
  }
  wasSounding_ = sounding;
}

void TerminalHost::DrainAudio() {
  std::vector<uint8_t> levels = machine_.audio().Take();
  if (wav_) wav_->Write(levels);
}

void TerminalHost::CatchUp() {
  const uint64_t target = pacer_.Target(machine_.now_ns(), WallNs(), 0, 0);
  if (target > machine_.now_ns()) machine_.AdvanceTo(target);
}

void TerminalHost::Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) {
  CheckSignals();
  bool input = Pump(0);
  RingBell();
  DrainAudio();
  if (kind == platform::WaitKind::InputPoll) {
    if (!input) {
      Present(true);  // all drawn before the sleep
      input = Pump(kIdleMs);
      CheckSignals();
    } else {
      Present(false);
    }
    CatchUp();
    return;
  }
  // A retrace or a Delay: wall time passes up to the deadline, the program's interrupts
  // running on the way.
  Present(false);
  while (true) {
    const uint64_t target = pacer_.Target(machine.now_ns(), WallNs(), 0, 0);
    if (target >= deadline_ns) break;
    if (target > machine.now_ns()) machine.AdvanceTo(target);
    RingBell();
    DrainAudio();
    const uint64_t left_ms = (deadline_ns - target + 999999) / 1000000;
    Present(true);
    Pump(int(std::min<uint64_t>(left_ms, kIdleMs)));
    CheckSignals();
  }
  RingBell();
}

std::unique_ptr<platform::Host> CreateTerminalHost(platform::Machine& machine, const HostSetup& setup) {
  return std::make_unique<TerminalHost>(machine, setup);
}

}  // namespace hosts
