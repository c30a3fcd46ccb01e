// SdlHost: events, presenting, pacing and audio at the program's wait points.
#include "hosts/sdl/sdl_host.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "hosts/captures/frame.h"
#include "hosts/captures/png.h"
#include "hosts/captures/scaler.h"
#include "hosts/script/keys.h"
#include "hosts/sdl/sdl_keys.h"
#include "platform/host_io.h"

namespace hosts {

// Runs a machine's program in an SDL window. At each wait point Idle takes events, hands on input,
// draws a changed screen and then lets virtual time pass at the pace the Pacer derives from the
// wall clock and the sound ring. The sound made on the way goes through FeedAudio to the WAV file
// and the ring. The audio callback signals once through wake_fd_ or wake_event_ and stays silent
// until the host rearms it, so Pump or Handle must answer each signal. A quit is only noted in
// Handle; Pump throws it once the event queue is empty.
SdlHost::SdlLibrary::SdlLibrary() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot start SDL (") + SDL_GetError() + ")");
}
SdlHost::SdlLibrary::~SdlLibrary() { SDL_Quit(); }

SdlHost::SdlHost(platform::Machine& machine, const HostSetup& setup)
    : machine_(machine),
      name_(setup.info.name),
      title_(setup.title),
      relative_mouse_(setup.options.mouse_relative),
      sensitivity_(setup.options.mouse_sensitivity),
      volume_(setup.options.volume),
      save_config_(setup.options.save_config),
      config_path_(setup.options.config_path.empty() ? DefaultConfigPath().string()
                                                     : setup.options.config_path),
      pacer_(0),
      wall_start_(std::chrono::steady_clock::now()),
      frame_(size_t(kScreenWidth) * kScreenHeight) {
  const auto& options = setup.options;
  WindowSettings window;
  window.scale = options.scale;
  window.width = options.window_width;
  window.height = options.window_height;
  // An unknown scaler name falls back to Sharp instead of stopping the start.
  window.scaler = ScalerNamed(options.scaler).value_or(ScalerKind::Sharp);
  window.integer_scaling = options.integer_scaling;
  window.fullscreen = options.fullscreen;
  window.program = name_;
  title_ = setup.title;
  video_ = std::make_unique<SdlVideo>(setup.title, window);
  for (const auto& [drive, folders] : options.mounts)
    for (const std::string& f : folders) drive_folders_.push_back(f);
  // Without a mount for C the current directory joins the list, so NextCaptureName keeps captures
  // out of it as well.
  if (std::none_of(options.mounts.begin(), options.mounts.end(),
                   [](const auto& m) { return m.first == 'C'; }))
    drive_folders_.push_back(std::filesystem::current_path());
  // The event type must be registered before SdlAudio is built, which takes its value for the
  // callback.
  wake_event_ = SDL_RegisterEvents(1);
  // On X11 the host sleeps in poll() on the display's socket and an eventfd the audio
  // callback writes: a wake-up for sound then costs no round trip through the X server.
  SDL_SysWMinfo wm;
  // SDL reads the version in this struct to decide how to fill it, so it has to be set before the
  // call.
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(video_->window(), &wm) && wm.subsystem == SDL_SYSWM_X11) {
    x11_fd_ = ConnectionNumber(wm.info.x11.display);
    // Non-blocking, because Pump reads until nothing is left and would otherwise hang on the
    // second read. If eventfd fails, the descriptor is negative and both the callback and Pump
    // fall back to SDL events.
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  if (!options.no_audio) {
    // Audio is started apart from video, so that a failure here costs only the sound: audio_ stays
    // null and pacer_ keeps to the wall clock.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "%s: no sound (%s); the timer follows the wall clock\n", name_.c_str(),
                   SDL_GetError());
    } else {
      try {
        audio_ = std::make_unique<SdlAudio>(options.volume, wake_event_, options.audio_latency_ms,
                                            options.audio_device, wake_fd_);
        // Comes after the device has opened, since NewPacer reads the latency the device really
        // got.
        pacer_ = NewPacer();
      } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: %s; the timer follows the wall clock\n", name_.c_str(), e.what());
      }
    }
  }
  if (!options.wav.empty()) wav_ = std::make_unique<WavWriter>(options.wav);
  if (setup.script) {
    // Only screenshots are taken over here, so that they use this host's drawing; the script's
    // other captures go the default way.
    player_.emplace(*setup.script, [this](platform::Machine& m, const ScriptCommand& c) {
      if (c.kind == ScriptCommand::Kind::Screenshot)
        Screenshot(m, c.path);
      else
        ScriptPlayer::DefaultCapture(m, c);
    });
  }
  if (relative_mouse_) SDL_SetRelativeMouseMode(SDL_TRUE);
  // Any non-empty value turns the statistics on, "0" included.
  const char* stats = std::getenv("KLT_HOST_STATS");
  stats_ = stats && *stats;
}

// The order matters: the last sound is handed over and the window measured while both still exist,
// and the device stops before its underruns are counted. close_wake is a local, so its descriptor
// closes at the end of this body, when the callback can no longer write to it.
SdlHost::~SdlHost() {
  struct CloseWake {
    int fd;
    ~CloseWake() {
      if (fd >= 0) ::close(fd);
    }
  } close_wake{wake_fd_};  // after the audio device has stopped
  // Takes the levels made since the last wait, which would otherwise be absent from the end of the
  // WAV file.
  FeedAudio(machine_);
  if (save_config_) SaveWindowSettings();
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
    // A lead still at plus or minus 1e9 was never measured, as happens without a device, and
    // prints as 0.
    std::fprintf(stderr,
                 "sdl: wall %.3f s, virtual %.3f s, audio played %.3f s, virtual ahead of audio "
                 "%.1f..%.1f ms, underruns %llu, frames %llu, waits %llu input %llu retrace "
                 "%llu delay, sleeps %llu (%llu quiet)\n",
                 wall_s, virtual_s, played_s, lead_min_ms_ == 1e9 ? 0 : lead_min_ms_,
                 lead_max_ms_ == -1e9 ? 0 : lead_max_ms_, (unsigned long long)underruns,
                 (unsigned long long)frames_presented_, (unsigned long long)waits_[0],
                 (unsigned long long)waits_[1], (unsigned long long)waits_[2],
                 (unsigned long long)sleeps_, (unsigned long long)quiet_sleeps_);
  }
}

// Counts from the host's construction on the steady clock, so setting the system's time does not
// make the pace jump.
uint64_t SdlHost::WallNs() const {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - wall_start_)
                      .count());
}

// Works out how far virtual time may run now. The read count is taken once and used for both
// arguments: the callback can advance it at any moment, and a second read could disagree with the
// queue length. Without a device both are 0. The low water is passed on afterwards, because the
// Pacer may have moved it in this call.
uint64_t SdlHost::Target(platform::Machine& machine) {
  platform::HostIo io(machine);
  uint64_t read = audio_ ? audio_->ring().read() : 0;
  uint64_t queued = audio_ ? audio_->ring().written() - read : 0;
  uint64_t target = pacer_.Target(io.now_ns(), WallNs(), read, queued);
  if (audio_) audio_->SetLowWater(pacer_.low_water());
  return target;
}

// Builds a Pacer with no past, for the start and for the end of a pause. The quiet latency is
// turned from milliseconds into levels and rounded up, so it is never shorter than asked for.
Pacer SdlHost::NewPacer() const {
  if (!audio_) return Pacer(0);
  auto quiet = uint64_t(std::ceil(kQuietLatencyMs / 1000.0 * platform::HostIo::kAudioRateHz));
  return Pacer(audio_->latency_levels(), quiet);
}

// The host's whole turn at a wait point. Input comes before drawing and drawing before the wait,
// so that the picture is up while time passes. Pump may throw a quit from several places here,
// which leaves the rest of the turn undone.
void SdlHost::Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) {
  platform::HostIo io(machine);
  ++waits_[size_t(kind)];
  // One pump of the window system per wake-up: a program that polls again at once only takes
  // what has been queued since (events the audio thread or the host pushed).
  // On X11 the display's socket is watched while the host sleeps, so only the queue is taken.
  bool watched = x11_fd_ >= 0 && wake_fd_ >= 0;
  // 0 pumps the window system and -1 only empties the queue. Without a watched socket, a program
  // that polls in a tight loop thus pumps at most once a millisecond.
  Pump(machine, !watched && WallNs() - last_pump_ >= 1'000'000 ? 0 : -1);
  // Handle clears paused_ when the Pause key comes again, and a quit still gets out through Pump.
  // The wall clock ran on meanwhile, so the old Pacer's reckoning no longer fits and a new one
  // takes its place.
  if (paused_) {
    while (paused_) Pump(machine, 250);  // virtual time stands; the picture stays
    pacer_ = NewPacer();                 // and goes on from here
  }
  // A notice_until_ of 0 means that no notice is due to expire.
  if (notice_until_ && WallNs() >= notice_until_) {
    notice_until_ = 0;
    notice_.clear();
    video_->SetTitle(title());
    x_touched_ = true;
  }
  if (kind == platform::WaitKind::Retrace) pacer_.Activity(WallNs());  // a fade, an animation
  // Held-back pointer input is released only when the program looks for input, so that it gets to
  // see each button change.
  if (kind == platform::WaitKind::InputPoll) DeliverPointerQueue(machine);
  if (player_) {
    if (kind == platform::WaitKind::InputPoll)
      player_->OnInputPoll(machine);
    else
      player_->OnWait(machine, deadline_ns);
  }
  MaybePresent(machine);
  // The wait calls these functions again as it goes on, since the wall clock and the ring change
  // while it sleeps. Sleeping is done in Pump, so events are handled during the wait.
  PacedWait wait{[&] { return Target(machine); }, [&] { return audio_ && pacer_.audio_paced(); },
                 [&](int ms) {
                   // Paced by the device: no longer than until the ring's low water.
                   if (audio_ && pacer_.audio_paced()) {
                     // The callback reads the ring at the same time, so this is a snapshot; the
                     // shorter of the two times wins.
                     uint64_t queued = audio_->ring().written() - audio_->ring().read();
                     ms = std::min(ms, pacer_.SleepMs(queued, ms));
                   }
                   ++sleeps_;
                   if (pacer_.quiet()) ++quiet_sleeps_;
                   Pump(machine, ms);
                 },
                 [&] { FeedAudio(machine); }};
  // Quiet, the host sleeps until the ring is down to the short latency or input comes.
  wait.max_sleep_ms =
      pacer_.quiet() && audio_ ? PacedWait::kQuietMaxSleepMs : PacedWait::kMaxSleepMs;
  // A script's next command comes at its own moment, however far the sound lets time run.
  uint64_t cap_ns = player_ && !player_->done()
                        ? player_->script().commands()[player_->next()].at_ns
                        : std::numeric_limits<uint64_t>::max();
  // The cap is the moment of the script's next command, or the largest value when there is none,
  // which sets no limit.
  PassWaitTime(io, kind, deadline_ns, wait, cap_ns);
  FeedAudio(machine);
}

// Moves the levels made since the last call out of the machine. The WAV file and the ring get the
// same levels, and a recording works without a sound device too.
void SdlHost::FeedAudio(platform::Machine& machine) {
  platform::HostIo io(machine);
  io.TakeAudio(levels_);
  if (wav_) wav_->Write(levels_);
  if (!audio_) return;
  audio_->ring().Push(levels_);
  if (stats_) {
    // The difference is taken signed, as the device can be ahead of virtual time. With virtual
    // time at 105 ms and 75 ms of sound read from the ring, the lead is 30 ms.
    double lead =
        double(int64_t(io.now_ns()) - int64_t(Pacer::LevelsToNs(audio_->ring().read()))) / 1e6;
    lead_min_ms_ = std::min(lead_min_ms_, lead);
    lead_max_ms_ = std::max(lead_max_ms_, lead);
    // The resampler's count is a running total, so only the growth since the last report is
    // printed.
    if (uint64_t underruns = audio_->underruns(); underruns != underruns_seen_) {
      std::fprintf(stderr, "sdl: %.3f s: %llu device samples missing (%s)\n",
                   double(WallNs()) / 1e9, (unsigned long long)(underruns - underruns_seen_),
                   pacer_.quiet() ? "quiet" : "active");
      underruns_seen_ = underruns;
    }
  }
}

// A positive timeout sleeps up to that many milliseconds, 0 pumps without sleeping, and a negative
// one takes only what is queued already. In each case the queue is emptied before a quit is
// thrown.
void SdlHost::Pump(platform::Machine& machine, int timeout_ms) {
  SDL_Event event;
  // The wait pumps the window system's events itself; without one, pump once. Then take
  // what is queued without pumping again.
  if (timeout_ms > 0 && x11_fd_ >= 0 && wake_fd_ >= 0) {
    // Events that Xlib has already read no longer make the socket readable, so poll() would sleep
    // past them.
    if (x_touched_) {  // an X call may have read events into Xlib's queue: take them first
      SDL_PumpEvents();
      x_touched_ = false;
      last_pump_ = WallNs();
    }
    // With anything queued there is no reason to sleep; the loop below takes it at once.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
      pollfd fds[2] = {{x11_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout_ms);
      if (ready < 0) {  // a signal: SDL turns SIGINT and SIGTERM into a quit when it pumps
        SDL_PumpEvents();
        last_pump_ = WallNs();
      } else if (ready > 0) {
        if (fds[1].revents & POLLIN) {
          uint64_t n;
          // One read takes the eventfd's whole count and resets it to zero; the next one fails and
          // ends the loop.
          while (::read(wake_fd_, &n, sizeof n) > 0) {
          }
          // Rearmed only after the descriptor is drained. The other way round, a new signal could
          // be drained with the old one, and the callback would then wait for a rearm that never
          // comes.
          if (audio_) audio_->Rearm();
        }
        // A wake-up for sound alone leaves the window system untouched.
        if (fds[0].revents & POLLIN) {
          SDL_PumpEvents();
          last_pump_ = WallNs();
        }
      }
    }
  } else if (timeout_ms > 0) {
    // SDL has removed this event from its queue, so it is handled here; the loop below takes those
    // behind it.
    if (SDL_WaitEventTimeout(&event, timeout_ms)) Handle(machine, event);
    last_pump_ = WallNs();
  } else if (timeout_ms == 0) {
    SDL_PumpEvents();
    last_pump_ = WallNs();
  }
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    Handle(machine, event);
  ThrowIfQuit();
}

void SdlHost::ThrowIfQuit() {
  if (!quit_) return;
  quit_ = false;  // once: the program's own shutdown may pass wait points again
  throw platform::QuitRequested{};
}

// Sorts one event. The audio wake-up only rearms the callback and returns, so that it does not
// count as activity. Input first tells the Pacer that something is going on, and is then acted
// upon.
void SdlHost::Handle(platform::Machine& machine, const SDL_Event& event) {
  platform::HostIo io(machine);
  if (event.type != wake_event_) x_touched_ = true;  // a redraw, a title, a mode change
  if (event.type == wake_event_) {
    if (audio_) audio_->Rearm();
    return;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      pacer_.Activity(WallNs());  // the answer to input is seen and heard soon
      break;
    default: break;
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
      // The flag was set by the key press just before. It is used up here, so that it swallows one
      // text event and not the next key's.
      if (suppress_text_) {
        suppress_text_ = false;
        break;
      }
      // SDL's text is UTF-8 and is looked up byte by byte; a byte for which there is no key is
      // dropped.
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
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // The press that takes the pointer back is not passed on to the program.
      if (relative_mouse_ && mouse_released_) {  // a click takes the pointer again
        if (down) ReleaseMouse(false);
        break;
      }
      // With a relative mouse the middle button belongs to the host and does not reach the
      // program.
      if (relative_mouse_ && button == platform::MouseButton::Middle) {
        if (down) ReleaseMouse(true);
        break;
      }
      QueuePointer(machine, {PointerInput::Kind::Button, int(button), down ? 1 : 0});
      break;
    }
    default:
      break;
  }
}

// The host's own keys are tried first and work in a scripted run too. After that a script shuts
// the keyboard out. A key that BiosKeyForSdl does not know may still arrive as text.
void SdlHost::Key(platform::Machine& machine, const SDL_KeyboardEvent& key) {
  platform::HostIo io(machine);
  SDL_Keycode sym = key.keysym.sym;
  Uint16 mod = key.keysym.mod;
  if (HostKey(machine, sym, mod, key.repeat != 0)) {
    suppress_text_ = true;  // a host key's character is no text for the program either
    return;
  }
  suppress_text_ = false;
  if (player_) return;
  if (auto bios = BiosKeyForSdl(sym, mod)) {
    io.Key(bios->scan, bios->ascii);
    // With Ctrl or Alt held, the key has been delivered here in full, and a text event for it
    // would enter it a second time.
    suppress_text_ = (mod & (KMOD_CTRL | KMOD_ALT)) != 0;
  }
}

void SdlHost::MouseMoved(platform::Machine& machine, const SDL_MouseMotionEvent& motion) {
  platform::HostIo io(machine);
  if (relative_mouse_) {
    if (mouse_released_) return;
    // The sensitivity scales the mickeys; what a motion leaves over goes with the next.
    mickey_rest_x_ += motion.xrel * sensitivity_;
    mickey_rest_y_ += motion.yrel * sensitivity_;
    // With a sensitivity of 150, a motion of 1 makes 150: one mickey goes out and 50 stay. The
    // next motion of 1 makes 200, so two go out and nothing stays. Division rounds toward zero, so
    // leftward motion behaves alike.
    int dx = mickey_rest_x_ / 100, dy = mickey_rest_y_ / 100;
    mickey_rest_x_ -= dx * 100;
    mickey_rest_y_ -= dy * 100;
    if (dx || dy) QueuePointer(machine, {PointerInput::Kind::Mickeys, dx, dy});
    return;
  }
  auto [x, y] = video_->ScreenPixel(motion.x, motion.y);
  // In text mode the position is counted in cells of 8 by 8, whatever the picture's size.
  // Multiplying before dividing keeps the precision of the integers.
  if (platform::IsTextMode(io.mode())) {
    x = x * kTextColumns * 8 / kScreenWidth;  // cell x 8
    y = y * kTextRows * 8 / kScreenHeight;
  }
  QueuePointer(machine, {PointerInput::Kind::Move, x, y});
}

// Movement goes straight to the machine as long as no button change is waiting. Once one is,
// everything queues behind it, since a later move delivered first would shift the place of the
// click. buttons_queued_ must match the button entries in the queue.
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
  // The queue is a ring: with the oldest entry in the last slot and no other held, the next one
  // goes into slot 0.
  pointer_queue_[(pointer_first_ + pointer_count_) % pointer_queue_.size()] = input;
  ++pointer_count_;
  if (input.kind == PointerInput::Kind::Button) ++buttons_queued_;
}

// Hands over movement up to and including one button change, then stops. With a press, a move and
// a release queued, the first poll gets the press and the second the move and the release, so a
// quick click is not lost between two polls.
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

// The meaning of a and b depends on the kind: a position, a distance in mickeys, or a button's
// number and whether it is down.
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

// Draws the machine's screen into frame_ and returns the size used. In text mode it also keeps the
// captured cells in shown_text_, against which MaybePresent compares.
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

// Draws at most once per frame of virtual time, and only after a change. An unchanged screen
// leaves shown_frame_ alone, so a change later in the same frame is still picked up at the next
// wait.
void SdlHost::MaybePresent(platform::Machine& machine) {
  platform::HostIo io(machine);
  uint64_t retrace = io.now_ns() / platform::HostIo::kFrameNs;
  if (retrace == shown_frame_) return;
  // A new mode always counts as a change. Otherwise text is compared by its cells and graphics by
  // the machine's generation counter, which spares comparing pixels.
  bool changed = io.mode() != shown_mode_;
  if (!changed && platform::IsTextMode(io.mode()))
    changed = !(CaptureTextScreen(machine) == shown_text_);
  else if (!changed)
    changed = io.generation() != shown_generation_;
  if (!changed) return;
  // Plain variables, not a structured binding: the lambdas below capture them.
  const std::pair<int, int> size = Render(machine);
  const int width = size.first, height = size.second;
  // Only the rows that differ from what the window holds go up.
  size_t pixels = size_t(width) * size_t(height);
  // The rows are the half-open range from first to last. If only rows 50 to 59 differ, first ends
  // at 50 and last at 60; if none do, both end at height. A picture of another size skips the
  // search and goes up whole.
  int first = 0, last = height;
  if (shown_pixels_.size() == pixels) {
    auto row = [&](int y) { return size_t(y) * size_t(width); };
    auto same = [&](int y) {
      return std::equal(frame_.begin() + std::ptrdiff_t(row(y)), frame_.begin() + std::ptrdiff_t(row(y + 1)),
                        shown_pixels_.begin() + std::ptrdiff_t(row(y)));
    };
    while (first < height && same(first)) ++first;
    while (last > first && same(last - 1)) --last;
  } else {
    shown_pixels_.resize(pixels);
  }
  // Keeps shown_pixels_ equal to the picture just drawn, on which the next comparison relies.
  std::copy(frame_.begin() + std::ptrdiff_t(size_t(first) * size_t(width)),
            frame_.begin() + std::ptrdiff_t(size_t(last) * size_t(width)),
            shown_pixels_.begin() + std::ptrdiff_t(size_t(first) * size_t(width)));
  last_rows_ = {first, last};
  // A new width needs a Present even when no row was found to differ.
  if (first < last || video_->shown_width() != width) {
    video_->Present(frame_, width, height, first, last);
    x_touched_ = true;
  }
  // Noted even if no row went up, so that the same change is not drawn again at the next wait.
  shown_frame_ = retrace;
  shown_generation_ = io.generation();
  shown_mode_ = io.mode();
  ++frames_presented_;
  pacer_.Activity(WallNs());  // what follows a change on the screen goes out at its pace
}

void SdlHost::Screenshot(platform::Machine& machine, const std::string& path) {
  platform::HostIo io(machine);
  if (!platform::IsTextMode(io.mode())) {
    // The colour indices with the DAC as the palette, exactly as the headless host saves them.
    std::vector<uint8_t> indices(size_t(kScreenWidth) * kScreenHeight);
    VisibleIndices(io.vram(), indices);
    WriteIndexedPng(path, kScreenWidth, kScreenHeight, indices, DacToRgb(io.dac()));
    return;
  }
  // The text screen as drawn: its few colours become the palette.
  auto [width, height] = Render(machine);
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  std::vector<uint32_t> colours;
  std::array<uint8_t, 768> palette{};
  for (size_t i = 0; i < indices.size(); ++i) {
    // The top byte is no part of the colour and would split equal colours into two entries.
    uint32_t c = frame_[i] & 0xFFFFFF;
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it == colours.end()) {
      if (colours.size() == 256) it = colours.begin();  // cannot happen: 16 colours at most
      else it = colours.insert(colours.end(), c);
    }
    // Colours are numbered in the order they first appear, so the top left pixel has index 0.
    indices[i] = uint8_t(it - colours.begin());
  }
  for (size_t k = 0; k < colours.size(); ++k) {
    // Splits each colour into red, green and blue: 0xAA5500 becomes AA, 55, 00. Unused entries
    // stay black.
    palette[k * 3] = uint8_t(colours[k] >> 16);
    palette[k * 3 + 1] = uint8_t(colours[k] >> 8);
    palette[k * 3 + 2] = uint8_t(colours[k]);
  }
  WriteIndexedPng(path, width, height, indices, palette);
}

namespace {

// Compares resolved paths, so links and ".." do not mislead it, and p need not exist yet. For the
// folder /a/b, /a/b/c gives "c" and is inside, while /a/bc gives "../bc" and is not, though its
// text begins alike. The folder itself gives "." and counts as inside.
bool Inside(const std::filesystem::path& folder, const std::filesystem::path& p) {
  std::error_code ec;
  auto a = std::filesystem::weakly_canonical(folder, ec), b = std::filesystem::weakly_canonical(p, ec);
  auto rel = b.lexically_relative(a);
  return !rel.empty() && *rel.begin() != "..";
}

// An XDG user folder: from the environment, or from user-dirs.dirs as the desktop writes it.
std::filesystem::path UserFolder(const char* name) {
  const char* v = std::getenv(name);
  // Only an absolute path is taken from the environment; anything else falls through to the file.
  if (v && *v == '/') return v;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path dirs = config && *config == '/' ? std::filesystem::path(config)
                               : std::filesystem::path(home ? home : "") / ".config";
  std::ifstream in(dirs / "user-dirs.dirs");
  std::string prefix = std::string(name) + "=\"";
  for (std::string line; std::getline(in, line);) {
    // An empty line fails the prefix test first, so back() is not called on it.
    if (line.rfind(prefix, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // With HOME at /home/u, the value $HOME/Music becomes /home/u/Music. A value that is not
    // absolute after this is passed over.
    if (value.rfind("$HOME", 0) == 0 && home) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  // An empty path means that no folder was found, also when the file is missing; NextCaptureName
  // then picks another.
  return {};
}

}  // namespace

// Finds the first free numbered name, such as prog-0002.png when prog-0001.png exists. It creates
// nothing, so the name is free only at the moment of asking. The folder is the user's own, or else
// the current one.
std::string SdlHost::NextCaptureName(const char* xdg_dir, const char* ext) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = UserFolder(xdg_dir);
  if (folder.empty() || !fs::is_directory(folder, ec)) folder = fs::current_path(ec);
  auto inside_a_drive = [&](const fs::path& f) {
    return std::any_of(drive_folders_.begin(), drive_folders_.end(),
                       [&](const fs::path& d) { return Inside(d, f); });
  };
  if (inside_a_drive(folder)) {  // never into the program's own files
    const char* home = std::getenv("HOME");
    // The home directory may itself lie in a mounted drive, so it is checked too before it is
    // used; the last resort is the temporary folder.
    folder = home && *home && !inside_a_drive(home) ? fs::path(home) : fs::temp_directory_path(ec);
  }
  for (int n = 1; n <= 9999; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "-%04d.%s", n, ext);
    fs::path candidate = folder / (name_ + name);
    if (!fs::exists(candidate, ec)) return candidate.string();
  }
  // With all the numbers taken, the last name is given out again.
  return (folder / (name_ + "-9999." + ext)).string();
}

// Joins what there is to say, for instance "Title - drive A: disk 2 of 3 - muted".
std::string SdlHost::title() const {
  std::string t = disk_.empty() ? title_ : title_ + " - " + disk_;
  return notice_.empty() ? t : t + " - " + notice_;
}

void SdlHost::Notice(const std::string& text) {
  x_touched_ = true;
  notice_ = text;
  // During a pause a notice gets no end, so that "paused" stays in the title; otherwise it lasts
  // two seconds. paused_ must therefore be set before this is called.
  notice_until_ = paused_ ? 0 : WallNs() + 2'000'000'000ull;
  video_->SetTitle(title());
}

// Muting and pausing leave volume_ as it is, so the old loudness returns when both are over.
void SdlHost::ApplyVolume() {
  if (audio_) audio_->SetVolume(muted_ || paused_ ? 0 : volume_);
}

// Stops whatever recording is running, also one begun by the options, and otherwise starts one
// under a fresh name. If the file cannot be opened, wav_ stays null and the program runs on.
void SdlHost::ToggleWav() {
  if (wav_) {
    bool ok = wav_->Finish();
    wav_.reset();
    own_wav_ = false;
    Notice(ok ? "recording stopped" : "recording failed");
    return;
  }
  std::string name = NextCaptureName("XDG_MUSIC_DIR", "wav");
  try {
    wav_ = std::make_unique<WavWriter>(name);
    own_wav_ = true;
    Notice("recording " + std::filesystem::path(name).filename().string());
    std::fprintf(stderr, "%s: recording %s\n", name_.c_str(), name.c_str());
  } catch (const std::runtime_error& e) {
    Notice("cannot record");
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), e.what());
  }
}

void SdlHost::ReleaseMouse(bool released) {
  mouse_released_ = released;
  SDL_SetRelativeMouseMode(released ? SDL_FALSE : SDL_TRUE);
  SDL_ShowCursor(released ? SDL_ENABLE : SDL_DISABLE);
  Notice(released ? "mouse released; click to capture" : "mouse captured");
}

// Returns true when the key is the host's and must not reach the program. Toggles ignore key
// repeat but still claim it, as a held key would otherwise flip them back and forth or leak into
// the program.
bool SdlHost::HostKey(platform::Machine& machine, SDL_Keycode sym, Uint16 mod, bool repeat) {
  bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
    if (!repeat) video_->ToggleFullscreen();
    return true;
  }
  if (sym == SDLK_F4 && ctrl && !(mod & (KMOD_ALT | KMOD_SHIFT))) {
    // The next disk into a floppy drive with several; the title bar says which from now on.
    if (repeat) return true;
    if (auto change = platform::HostIo(machine).NextDisk()) {
      disk_ = std::string("drive ") + change->drive + ": disk " + std::to_string(change->disk) +
              " of " + std::to_string(change->disks);
      // An empty notice redraws the title, which now names the disk.
      Notice("");
    }
    return true;
  }
  // Tested before plain F12, or Ctrl+F12 would take a screenshot. Repeat is allowed here, so a
  // held key goes on changing the volume in steps of 10, kept within 0 and 100.
  if ((ctrl && (sym == SDLK_F11 || sym == SDLK_F12)) || sym == SDLK_VOLUMEDOWN || sym == SDLK_VOLUMEUP) {
    bool up = sym == SDLK_F12 || sym == SDLK_VOLUMEUP;
    volume_ = std::clamp(volume_ + (up ? 10 : -10), 0, 100);
    muted_ = false;
    ApplyVolume();
    Notice("volume " + std::to_string(volume_) + "%");
    return true;
  }
  if (sym == SDLK_F12) {
    if (repeat) return true;
    std::string name = NextCaptureName("XDG_PICTURES_DIR", "png");
    try {
      Screenshot(machine, name);
      std::fprintf(stderr, "%s: saved %s\n", name_.c_str(), name.c_str());
      Notice("saved " + std::filesystem::path(name).filename().string());
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "%s: %s\n", name_.c_str(), e.what());
      Notice("screenshot failed");
    }
    return true;
  }
  if (ctrl && sym == SDLK_F8) {
    if (!repeat) {
      muted_ = !muted_;
      ApplyVolume();
      Notice(muted_ ? "muted" : "sound on");
    }
    return true;
  }
  if (ctrl && sym == SDLK_F6) {
    if (!repeat) ToggleWav();
    return true;
  }
  if (ctrl && sym == SDLK_F10) {
    // Without a relative mouse there is nothing to release, but the key is still kept from the
    // program.
    if (!repeat && relative_mouse_) ReleaseMouse(!mouse_released_);
    return true;
  }
  if (sym == SDLK_PAUSE) {
    if (!repeat) {
      paused_ = !paused_;
      ApplyVolume();
      Notice(paused_ ? "paused (Pause goes on)" : "");
    }
    return true;
  }
  return false;
}

// The size is saved only for a plain window; in fullscreen it would be the size of the screen and
// not the one to come back to.
void SdlHost::SaveWindowSettings() {
  int w = 0, h = 0;
  SDL_GetWindowSize(video_->window(), &w, &h);
  bool full = (SDL_GetWindowFlags(video_->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  std::vector<std::pair<std::string, std::string>> settings = {{"fullscreen", full ? "true" : "false"}};
  if (!full && w > 0 && h > 0) settings.push_back({"window", std::to_string(w) + "x" + std::to_string(h)});
  if (!UpdateConfig(config_path_, settings))
    std::fprintf(stderr, "%s: cannot write %s\n", name_.c_str(), config_path_.c_str());
}

std::unique_ptr<platform::Host> CreateSdlHost(platform::Machine& machine, const HostSetup& setup) {
  return std::make_unique<SdlHost>(machine, setup);
}

}  // namespace hosts

namespace hosts {

// Needs no SdlHost, so it can report an error before one exists. True means that the box was
// shown; false leaves the caller to tell the user in another way.
bool ShowSdlMessageBox(const std::string& title, const std::string& text) {
  if (!sdl::Available()) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace hosts
