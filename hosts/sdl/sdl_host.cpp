// SdlHost: events, presenting, pacing and audio at the program's wait points.
#include "hosts/sdl/sdl_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "hosts/captures/frame.h"
#include "hosts/captures/png.h"
#include "hosts/script/keys.h"
#include "hosts/sdl/sdl_keys.h"
#include "platform/host_io.h"

namespace hosts {

SdlHost::SdlLibrary::SdlLibrary() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot start SDL (") + SDL_GetError() + ")");
}
SdlHost::SdlLibrary::~SdlLibrary() { SDL_Quit(); }

SdlHost::SdlHost(platform::Machine& machine, const HostSetup& setup)
    : machine_(machine),
      name_(setup.info.name),
      relative_mouse_(setup.options.mouse_relative),
      pacer_(0),
      wall_start_(std::chrono::steady_clock::now()),
      frame_(size_t(kScreenWidth) * kScreenHeight) {
  const auto& options = setup.options;
  WindowSettings window;
  window.scale = options.scale;
  window.integer_scaling = options.integer_scaling;
  window.fullscreen = options.fullscreen;
  window.program = name_;
  title_ = setup.title;
  video_ = std::make_unique<SdlVideo>(setup.title, window);
  wake_event_ = SDL_RegisterEvents(1);
  if (!options.no_audio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "%s: no sound (%s); the timer follows the wall clock\n", name_.c_str(),
                   SDL_GetError());
    } else {
      try {
        audio_ = std::make_unique<SdlAudio>(options.volume, wake_event_);
        pacer_ = Pacer(audio_->latency_levels());
      } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: %s; the timer follows the wall clock\n", name_.c_str(), e.what());
      }
    }
  }
  if (!options.wav.empty()) wav_ = std::make_unique<WavWriter>(options.wav);
  if (setup.script) {
    player_.emplace(*setup.script, [this](platform::Machine& m, const ScriptCommand& c) {
      if (c.kind == ScriptCommand::Kind::Screenshot)
        Screenshot(m, c.path);
      else
        ScriptPlayer::DefaultCapture(m, c);
    });
  }
  if (relative_mouse_) SDL_SetRelativeMouseMode(SDL_TRUE);
  const char* stats = std::getenv("KLT_HOST_STATS");
  stats_ = stats && *stats;
}

SdlHost::~SdlHost() {
  FeedAudio(machine_);
  double wall_s = double(WallNs()) / 1e9;
  double virtual_s = double(platform::HostIo(machine_).now_ns()) / 1e9;
  double played_s = audio_ ? double(Pacer::LevelsToNs(audio_->ring().read())) / 1e9 : 0;
  uint64_t underruns = 0;
  if (audio_) {
    audio_->Stop();
    underruns = audio_->underruns();
  }
  if (wav_ && !wav_->Finish())
    std::fprintf(stderr, "%s: cannot finish the WAV file\n", name_.c_str());
  if (player_) player_->ReportUnreached();
  if (stats_) {
    std::fprintf(stderr,
                 "sdl: wall %.3f s, virtual %.3f s, audio played %.3f s, virtual ahead of audio "
                 "%.1f..%.1f ms, underruns %llu, frames %llu\n",
                 wall_s, virtual_s, played_s, lead_min_ms_ == 1e9 ? 0 : lead_min_ms_,
                 lead_max_ms_ == -1e9 ? 0 : lead_max_ms_, (unsigned long long)underruns,
                 (unsigned long long)frames_presented_);
  }
}

uint64_t SdlHost::WallNs() const {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - wall_start_)
                      .count());
}

uint64_t SdlHost::Target(platform::Machine& machine) {
  platform::HostIo io(machine);
  uint64_t read = audio_ ? audio_->ring().read() : 0;
  uint64_t queued = audio_ ? audio_->ring().written() - read : 0;
  return pacer_.Target(io.now_ns(), WallNs(), read, queued);
}

void SdlHost::Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) {
  platform::HostIo io(machine);
  Pump(machine, 0);
  if (kind == platform::WaitKind::InputPoll) DeliverPointerQueue(machine);
  if (player_) {
    if (kind == platform::WaitKind::InputPoll)
      player_->OnInputPoll(machine);
    else
      player_->OnWait(machine, deadline_ns);
  }
  MaybePresent(machine);
  PacedWait wait{[&] { return Target(machine); },
                 [&] { return audio_ && pacer_.audio_paced(); },
                 [&](int ms) { Pump(machine, ms); },
                 [&] { FeedAudio(machine); }};
  PassWaitTime(io, kind, deadline_ns, wait);
  FeedAudio(machine);
}

void SdlHost::FeedAudio(platform::Machine& machine) {
  platform::HostIo io(machine);
  std::vector<uint8_t> levels = io.TakeAudio();
  if (wav_) wav_->Write(levels);
  if (!audio_) return;
  audio_->ring().Push(levels);
  if (stats_) {
    double lead =
        double(int64_t(io.now_ns()) - int64_t(Pacer::LevelsToNs(audio_->ring().read()))) / 1e6;
    lead_min_ms_ = std::min(lead_min_ms_, lead);
    lead_max_ms_ = std::max(lead_max_ms_, lead);
  }
}

void SdlHost::Pump(platform::Machine& machine, int timeout_ms) {
  SDL_Event event;
  if (timeout_ms > 0 && SDL_WaitEventTimeout(&event, timeout_ms)) Handle(machine, event);
  while (SDL_PollEvent(&event)) Handle(machine, event);
  ThrowIfQuit();
}

void SdlHost::ThrowIfQuit() {
  if (!quit_) return;
  quit_ = false;  // once: the program's own shutdown may pass wait points again
  throw platform::QuitRequested{};
}

void SdlHost::Handle(platform::Machine& machine, const SDL_Event& event) {
  platform::HostIo io(machine);
  if (event.type == wake_event_) {
    if (audio_) audio_->Rearm();
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        video_->Redraw();
      break;
    case SDL_KEYDOWN:
      Key(machine, event.key);
      break;
    case SDL_TEXTINPUT:
      if (player_) break;  // a scripted run takes its input from the script alone
      if (suppress_text_) {
        suppress_text_ = false;
        break;
      }
      for (const char* p = event.text.text; *p; ++p)
        if (auto key = KeyForChar(*p)) io.Key(key->scan, key->ascii);
      break;
    case SDL_MOUSEMOTION:
      if (!player_) MouseMoved(machine, event.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (player_) break;
      platform::MouseButton button;
      if (event.button.button == SDL_BUTTON_LEFT)
        button = platform::MouseButton::Left;
      else if (event.button.button == SDL_BUTTON_RIGHT)
        button = platform::MouseButton::Right;
      else if (event.button.button == SDL_BUTTON_MIDDLE)
        button = platform::MouseButton::Middle;
      else
        break;
      QueuePointer(machine, {PointerInput::Kind::Button, int(button),
                             event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0});
      break;
    }
    default:
      break;
  }
}

void SdlHost::Key(platform::Machine& machine, const SDL_KeyboardEvent& key) {
  platform::HostIo io(machine);
  SDL_Keycode sym = key.keysym.sym;
  Uint16 mod = key.keysym.mod;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
    if (!key.repeat) video_->ToggleFullscreen();
    return;
  }
  if (sym == SDLK_F4 && (mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_SHIFT))) {
    // Ctrl+F4: the next disk into a floppy drive with several; the title bar says which.
    if (key.repeat) return;
    if (auto change = io.NextDisk())
      video_->SetTitle(title_ + " - drive " + change->drive + ": disk " +
                       std::to_string(change->disk) + " of " + std::to_string(change->disks));
    return;
  }
  if (sym == SDLK_F12) {
    if (key.repeat) return;
    std::string name = NextScreenshotName();
    try {
      Screenshot(machine, name);
      std::fprintf(stderr, "%s: saved %s\n", name_.c_str(), name.c_str());
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "%s: %s\n", name_.c_str(), e.what());
    }
    return;
  }
  suppress_text_ = false;
  if (player_) return;
  if (auto bios = BiosKeyForSdl(sym, mod)) {
    io.Key(bios->scan, bios->ascii);
    suppress_text_ = (mod & (KMOD_CTRL | KMOD_ALT)) != 0;
  }
}

void SdlHost::MouseMoved(platform::Machine& machine, const SDL_MouseMotionEvent& motion) {
  platform::HostIo io(machine);
  if (relative_mouse_) {
    QueuePointer(machine, {PointerInput::Kind::Mickeys, motion.xrel, motion.yrel});
    return;
  }
  auto [x, y] = video_->ScreenPixel(motion.x, motion.y);
  if (platform::IsTextMode(io.mode())) {
    x = x * kTextColumns * 8 / kScreenWidth;  // cell x 8
    y = y * kTextRows * 8 / kScreenHeight;
  }
  QueuePointer(machine, {PointerInput::Kind::Move, x, y});
}

void SdlHost::QueuePointer(platform::Machine& machine, PointerInput input) {
  if (buttons_queued_ == 0 && input.kind != PointerInput::Kind::Button) {
    Deliver(machine, input);
    return;
  }
  if (pointer_count_ == pointer_queue_.size()) {  // a flood: give the oldest now
    const PointerInput& oldest = pointer_queue_[pointer_first_];
    if (oldest.kind == PointerInput::Kind::Button) --buttons_queued_;
    Deliver(machine, oldest);
    pointer_first_ = (pointer_first_ + 1) % pointer_queue_.size();
    --pointer_count_;
  }
  pointer_queue_[(pointer_first_ + pointer_count_) % pointer_queue_.size()] = input;
  ++pointer_count_;
  if (input.kind == PointerInput::Kind::Button) ++buttons_queued_;
}

void SdlHost::DeliverPointerQueue(platform::Machine& machine) {
  while (pointer_count_ > 0) {
    PointerInput input = pointer_queue_[pointer_first_];
    pointer_first_ = (pointer_first_ + 1) % pointer_queue_.size();
    --pointer_count_;
    Deliver(machine, input);
    if (input.kind == PointerInput::Kind::Button) {
      --buttons_queued_;
      break;
    }
  }
}

void SdlHost::Deliver(platform::Machine& machine, const PointerInput& input) {
  switch (input.kind) {
    case PointerInput::Kind::Move:
      platform::HostIo(machine).MoveMouseTo(input.a, input.b);
      break;
    case PointerInput::Kind::Mickeys:
      platform::HostIo(machine).MoveMouseBy(input.a, input.b);
      break;
    case PointerInput::Kind::Button:
      platform::HostIo(machine).SetMouseButton(platform::MouseButton(input.a), input.b != 0);
      break;
  }
}

std::pair<int, int> SdlHost::Render(platform::Machine& machine) {
  platform::HostIo io(machine);
  if (platform::IsTextMode(io.mode())) {
    shown_text_ = CaptureTextScreen(machine);
    RenderText(shown_text_, frame_);
    return {kTextPixelWidth, kTextPixelHeight};
  }
  auto palette = DacToXrgb(io.dac());
  RenderGraphics(io.vram(), palette, frame_);
  return {kScreenWidth, kScreenHeight};
}

void SdlHost::MaybePresent(platform::Machine& machine) {
  platform::HostIo io(machine);
  uint64_t retrace = io.now_ns() / platform::HostIo::kFrameNs;
  if (retrace == shown_frame_) return;
  bool changed = io.mode() != shown_mode_;
  if (!changed && platform::IsTextMode(io.mode()))
    changed = !(CaptureTextScreen(machine) == shown_text_);
  else if (!changed)
    changed = io.generation() != shown_generation_;
  if (!changed) return;
  auto [width, height] = Render(machine);
  video_->Present(frame_, width, height);
  shown_frame_ = retrace;
  shown_generation_ = io.generation();
  shown_mode_ = io.mode();
  ++frames_presented_;
}

void SdlHost::Screenshot(platform::Machine& machine, const std::string& path) {
  auto [width, height] = Render(machine);
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    rgb[i * 3] = uint8_t(frame_[i] >> 16);
    rgb[i * 3 + 1] = uint8_t(frame_[i] >> 8);
    rgb[i * 3 + 2] = uint8_t(frame_[i]);
  }
  WriteRgbPng(path, width, height, rgb);
  shown_frame_ = ~0ull;  // frame_ may now differ from what is shown: present again
  shown_mode_ = platform::DisplayMode::Other;
}

std::string SdlHost::NextScreenshotName() const {
  for (int n = 1; n <= 9999; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "-%04d.png", n);
    std::string candidate = name_ + name;
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
  return name_ + "-9999.png";
}

std::unique_ptr<platform::Host> CreateSdlHost(platform::Machine& machine, const HostSetup& setup) {
  return std::make_unique<SdlHost>(machine, setup);
}

}  // namespace hosts

namespace hosts {

bool ShowSdlMessageBox(const std::string& title, const std::string& text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace hosts
