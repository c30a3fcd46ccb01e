// TerminalHost: presents the text cells in the terminal and feeds its keys and mouse.
#include "hosts/terminal/terminal_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "hosts/captures/frame.h"
#include "hosts/options/host_setup.h"
#include "hosts/terminal/colour_mode.h"
#include "platform/host_io.h"

namespace hosts {

TerminalHost::TerminalHost(platform::Machine& machine, const HostSetup& setup)
    : machine_(machine),
      session_(STDIN_FILENO, STDOUT_FILENO),
      renderer_(DetectColourMode(STDOUT_FILENO)),
      // The installer reads the mouse as moves away from the centre cell it puts the pointer in:
      // relative motion gives that reading; absolute positions would turn any hover into a move.
      feeder_(machine, setup.options.mouse_relative || !setup.options.mouse_mode_given) {
  if (!setup.options.wav.empty()) wav_ = std::make_unique<WavWriter>(setup.options.wav);
  size_ = session_.size();
  if (const char* delay = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    long ms = std::strtol(delay, &end, 10);
    if (end != delay && *end == '\0' && ms >= 0) escapeMs_ = int(std::min<long>(ms, kMaxEscapeMs));
  }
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
    if (!session_.Read(more, escapeMs_)) {
      parser_.Flush(events);
      break;
    }
    parser_.Feed(more, events);
  }
  for (const TerminalEvent& e : events) Apply(e);
  return !events.empty();
}

void TerminalHost::Apply(const TerminalEvent& event) {
  switch (event.kind) {
    case TerminalEvent::Kind::Quit:
      throw platform::QuitRequested{};
    case TerminalEvent::Kind::Suspend:
      session_.Suspend();
      break;
    case TerminalEvent::Kind::ChangeDisk:
      ChangeDisk();
      break;
    case TerminalEvent::Kind::Key:
    case TerminalEvent::Kind::Mouse:
      if (!TooSmall()) feeder_.Apply(event, size_.columns, size_.rows);
      break;
  }
}

bool TerminalHost::TooSmall() const {
  return size_.columns < hosts::kTextColumns || size_.rows < hosts::kTextRows;
}

void TerminalHost::ChangeDisk() {
  std::optional<platform::HostIo::DiskChange> change = platform::HostIo(machine_).NextDisk();
  if (!change) {
    session_.Write("\a");
    return;
  }
  notice_ = std::string("Drive ") + change->drive + ": disk " + std::to_string(change->disk) +
            " of " + std::to_string(change->disks) + " is in (Ctrl+F4 changes it)";
  noticeShown_ = false;
  Present(true);
}

void TerminalHost::ShowNotice(bool screen_cleared) {
  if (notice_.empty() || (noticeShown_ && !screen_cleared)) return;
  // The screen stands centred; a row below it is free when the terminal has one.
  const int last_screen_row = (size_.rows - hosts::kTextRows) / 2 + hosts::kTextRows;
  if (size_.rows <= last_screen_row) return;
  std::string text = notice_.substr(0, size_t(size_.columns));
  // Saved and restored around it: the cursor and the colours the frame left.
  session_.Write("\x1b" "7\x1b[" + std::to_string(size_.rows) + ";1H\x1b[0m\x1b[2K" + text + "\x1b" "8");
  noticeShown_ = true;
}

void TerminalHost::Present(bool force) {
  const Clock::time_point now = Clock::now();
  if (!force && now - lastFrame_ < std::chrono::milliseconds(kFrameMs)) return;
  std::string message;
  if (TooSmall()) {
    message = "The terminal is " + std::to_string(size_.columns) + "x" + std::to_string(size_.rows) +
              ": please make it at least 80x25 to see the screen.";
  } else if (!platform::IsTextMode(platform::HostIo(machine_).mode())) {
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
  const platform::HostIo io(machine_);
  const platform::HostIo::TextCursor c = io.text_cursor();
  TerminalCursor cursor;
  cursor.visible = c.visible && c.column < hosts::kTextColumns && c.row < hosts::kTextRows;
  cursor.column = c.column + 1;
  cursor.row = c.row + 1;
  cursor.block = (c.end & 0x1F) - (c.start & 0x1F) >= 3;
  const int ox = (size_.columns - hosts::kTextColumns) / 2 + 1;
  const int oy = (size_.rows - hosts::kTextRows) / 2 + 1;
  const bool mono = io.mode() == platform::DisplayMode::Text80x25Mono;
  std::string frame = renderer_.Render(TextCells(machine_), mono, cursor, ox, oy);
  if (!frame.empty()) session_.Write(frame);
  ShowNotice(frame.find("\x1b[2J") != std::string::npos);
  lastFrame_ = now;
}

void TerminalHost::RingBell() {
  const bool sounding = platform::HostIo(machine_).speaker_sounding();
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
  std::vector<uint8_t> levels = platform::HostIo(machine_).TakeAudio();
  if (wav_) wav_->Write(levels);
}

void TerminalHost::CatchUp() {
  platform::HostIo io(machine_);
  const uint64_t target = pacer_.Target(io.now_ns(), WallNs(), 0, 0);
  if (target > io.now_ns()) io.AdvanceTo(target);
}

void TerminalHost::Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) {
  platform::HostIo io(machine);
  CheckSignals();
  // What waited for room in the BIOS buffer; a key fed counts as input, so the program gets
  // the next one at its next poll, without a sleep.
  bool input = feeder_.FeedKeys() > 0;
  input = Pump(0) || input;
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
    const uint64_t target = pacer_.Target(io.now_ns(), WallNs(), 0, 0);
    if (target >= deadline_ns) break;
    if (target > io.now_ns()) io.AdvanceTo(target);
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
