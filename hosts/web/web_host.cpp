// WebHost: the page's input, presenting, pacing and sound at the program's wait points.
#include "hosts/web/web_host.h"

#include <algorithm>
#include <array>
#include <limits>

#include "hosts/captures/frame.h"
#include "hosts/script/keys.h"
#include "hosts/web/web_bridge.h"

namespace hosts {
namespace {

// A program that keeps the page's thread longer than this without waiting (it is behind
// the clock) still lets the browser run, so the page stays responsive.
constexpr double kMaxBusyMs = 30;
// The longest an input event waits for its spacing to its predecessor in virtual time.
constexpr double kMaxHoldMs = 250;

enum InputKind { kNoInput = 0, kMouseMoved = 1, kMouseButton = 2, kKey = 3 };

// The DAC as RGBA pixels in memory order (what a canvas takes).
std::array<uint32_t, 256> DacToRgba(const std::array<uint8_t, 768>& dac) {
  std::array<uint32_t, 256> out{};
  for (size_t i = 0; i < 256; ++i)
    out[i] = 0xFF000000u | uint32_t(Dac6To8(dac[i * 3 + 2])) << 16 |
             uint32_t(Dac6To8(dac[i * 3 + 1])) << 8 | Dac6To8(dac[i * 3]);
  return out;
}

// XRGB8888 (the text renderer's pixels) to RGBA in memory order.
uint32_t XrgbToRgba(uint32_t p) {
  return 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
}

}  // namespace

WebHost::WebHost(platform::Machine& machine, const Script* script, int volume_percent)
    : machine_(machine),
      volume_(volume_percent),
      wall_start_ms_(klt_web_now_ms()),
      last_yield_ms_(wall_start_ms_),
      frame_(size_t(kScreenWidth) * kScreenHeight) {
  if (script) {
    player_.emplace(*script, [this](platform::Machine& m, const ScriptCommand& c) {
      if (c.kind == ScriptCommand::Kind::Screenshot)
        Screenshot(m, c.path);
      else
        ScriptPlayer::DefaultCapture(m, c);
    });
  }
  StartAudioIfReady();  // a magazine opened later finds the sound already started
}

WebHost::~WebHost() {
  FeedAudio(machine_);
  if (player_) player_->ReportUnreached();
}

uint64_t WebHost::WallNs() const {
  double ms = klt_web_now_ms() - wall_start_ms_;
  return ms > 0 ? uint64_t(ms * 1e6) : 0;
}

void WebHost::StartAudioIfReady() {
  if (audio_) return;
  double rate = klt_web_audio_rate();
  if (rate <= 0) return;
  audio_ = std::make_unique<WebAudio>(rate, volume_);
  pacer_ = Pacer(audio_->latency_levels());
  platform::HostIo(machine_).TakeAudio();  // what was made before the device started is dropped
}

uint64_t WebHost::Target(platform::Machine& machine) {
  platform::HostIo io(machine);
  uint64_t read = audio_ ? audio_->levels_read() : 0;
  uint64_t queued = audio_ ? audio_->levels_queued() : 0;
  return pacer_.Target(io.now_ns(), WallNs(), read, queued);
}

uint64_t WebHost::ScriptLimitNs() const {
  if (!player_ || player_->done()) return std::numeric_limits<uint64_t>::max();
  return player_->script().commands()[player_->next()].at_ns;
}

void WebHost::Wait(int ms) {
  klt_web_wait(std::max(ms, 0));
  last_yield_ms_ = klt_web_now_ms();
  StartAudioIfReady();
}

void WebHost::Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) {
  platform::HostIo io(machine);
  if (klt_web_take_quit_request()) throw platform::QuitRequested{};
  bool poll = kind == platform::WaitKind::InputPoll;
  if (!player_) TakeInput(machine, poll);
  if (player_) {
    if (poll)
      player_->OnInputPoll(machine);
    else
      player_->OnWait(machine, deadline_ns);
  }
  MaybePresent(machine);
  if (klt_web_now_ms() - last_yield_ms_ > kMaxBusyMs) Wait(0);
  PacedWait wait{[&] { return Target(machine); },
                 [&] { return audio_ && pacer_.audio_paced(); },
                 [&](int ms) { Wait(ms); },
                 [&] { FeedAudio(machine); }};
  PassWaitTime(io, kind, deadline_ns, wait, ScriptLimitNs());
  FeedAudio(machine);
}

void WebHost::TakeInput(platform::Machine& machine, bool input_poll) {
  platform::HostIo io(machine);
  while (true) {
    int a = 0, b = 0;
    char name[32] = {};
    // Outside input polls (a retrace or a delay) the program reads no buttons: there the
    // pointer follows, and button changes and keys wait for the next poll. Two of them are
    // at least a poll's time apart, as the headless host spaces them: a press and its
    // release never fall on one instant of virtual time.
    bool due = input_poll && io.now_ns() >= last_change_ns_ + platform::HostIo::kInputPollNs;
    // Events keep their spacing in virtual time: one that came T ms after the last one taken
    // is taken once T ms of virtual time have passed since, so a page that was busy a while
    // still replays a click and the move after it as the hand made them (up to kMaxHoldMs).
    double since_ms = double(io.now_ns() - last_event_ns_) / 1e6;
    double until_ms = last_event_ms_ < 0 || since_ms >= kMaxHoldMs ? 1e300 : last_event_ms_ + since_ms;
    double at_ms = 0;
    int kind = klt_web_next_input(&a, &b, &at_ms, name, int(sizeof name), due ? 0 : 1, until_ms);
    if (kind == kNoInput) return;
    last_event_ms_ = at_ms;
    last_event_ns_ = io.now_ns();
    if (kind == kMouseMoved) {
      int x = std::clamp(a, 0, kScreenWidth - 1);
      int y = std::clamp(b, 0, kScreenHeight - 1);
      if (platform::IsTextMode(io.mode())) {
        x = x * kTextColumns * 8 / kScreenWidth;  // cell x 8
        y = y * kTextRows * 8 / kScreenHeight;
      }
      io.MoveMouseTo(x, y);
    } else if (kind == kMouseButton) {
      static constexpr platform::MouseButton kButtons[] = {
          platform::MouseButton::Left, platform::MouseButton::Right,
          platform::MouseButton::Middle};
      if (a >= 0 && a < 3) io.SetMouseButton(kButtons[a], b != 0);
    } else if (kind == kKey) {
      if (auto key = KeyByName(name)) io.Key(key->scan, key->ascii);
    }
    if (kind != kMouseMoved) {
      last_change_ns_ = io.now_ns();
      return;  // one button change or key per input poll
    }
  }
}

void WebHost::Present(platform::Machine& machine) {
  platform::HostIo io(machine);
  int width = kScreenWidth, height = kScreenHeight;
  if (platform::IsTextMode(io.mode())) {
    shown_text_ = CaptureTextScreen(machine);
    RenderText(shown_text_, frame_);
    width = kTextPixelWidth;
    height = kTextPixelHeight;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) frame_[i] = XrgbToRgba(frame_[i]);
  } else {
    RenderGraphics(io.vram(), DacToRgba(io.dac()), frame_);
  }
  klt_web_present(reinterpret_cast<const uint8_t*>(frame_.data()), width, height,
                  double(io.now_ns()) / 1e6);
  shown_frame_ = io.now_ns() / platform::HostIo::kFrameNs;
  shown_generation_ = io.generation();
  shown_mode_ = io.mode();
  ++frames_presented_;
}

void WebHost::MaybePresent(platform::Machine& machine) {
  platform::HostIo io(machine);
  if (io.now_ns() / platform::HostIo::kFrameNs == shown_frame_) return;
  bool changed = io.mode() != shown_mode_;
  if (!changed && platform::IsTextMode(io.mode()))
    changed = !(CaptureTextScreen(machine) == shown_text_);
  else if (!changed)
    changed = io.generation() != shown_generation_;
  if (changed) Present(machine);
}

void WebHost::Screenshot(platform::Machine& machine, const std::string& name) {
  Present(machine);
  klt_web_screenshot(name.c_str());
}

void WebHost::FeedAudio(platform::Machine& machine) {
  std::vector<uint8_t> levels = platform::HostIo(machine).TakeAudio();
  if (audio_) audio_->Push(levels);
}

}  // namespace hosts
