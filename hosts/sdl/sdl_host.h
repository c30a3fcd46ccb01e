// SdlHost: the program in a window, with the sound card setting the pace of virtual time.
//
// At each wait point the host pumps SDL's events into the machine (keys to the keyboard
// controller, the pointer to the mouse driver), runs the script if one was given, presents
// a frame when the screen changed (at most once per emulated retrace), and lets virtual time
// run up to what the Pacer allows, sleeping in SDL_WaitEventTimeout while it may not: an
// audio callback or an input event wakes it. Closing the window throws QuitRequested.
// A scripted run (--script) takes its keys and mouse from the script alone, so that it shows
// what the headless run of the same script shows; the window's own keys (Alt+Enter, F12, Ctrl+F4)
// and closing it still work.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/audio/pacer.h"
#include "hosts/audio/wav_writer.h"
#include "hosts/captures/text_renderer.h"
#include "hosts/options/host_setup.h"
#include "hosts/script/script_player.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_video.h"
#include "platform/host_io.h"

namespace hosts {

class SdlHost : public platform::Host {
 public:
  // Throws std::runtime_error when SDL or the window cannot start. Without a sound device
  // (or with --no-audio) the timer follows the wall clock.
  SdlHost(platform::Machine& machine, const HostSetup& setup);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) override;

  // The screen as the window shows it, at its own size, as an RGB PNG (F12, `screenshot`).
  void Screenshot(platform::Machine& machine, const std::string& path);

  // Frames sent to the window so far (only when the screen changed, at most one a retrace).
  uint64_t frames_presented() const { return frames_presented_; }

 private:
  struct SdlLibrary {  // SDL_Init / SDL_Quit
    SdlLibrary();
    ~SdlLibrary();
  };

  uint64_t WallNs() const;
  uint64_t Target(platform::Machine& machine);
  // Handles the waiting events; with `timeout_ms` > 0 first waits up to that long for one.
  void Pump(platform::Machine& machine, int timeout_ms);
  void Handle(platform::Machine& machine, const SDL_Event& event);
  void Key(platform::Machine& machine, const SDL_KeyboardEvent& key);
  void MouseMoved(platform::Machine& machine, const SDL_MouseMotionEvent& motion);
  // Pointer input waits behind a button change that the program has not yet had a poll to
  // see, so that a press and a release arriving together reach it in two polls.
  struct PointerInput {
    enum class Kind : uint8_t { Move, Mickeys, Button } kind;
    int a = 0, b = 0;  // position or mickeys; for a button: which, and 1 when pressed
  };
  void QueuePointer(platform::Machine& machine, PointerInput input);
  void Deliver(platform::Machine& machine, const PointerInput& input);
  // At an input poll: what waits, up to and including one button change.
  void DeliverPointerQueue(platform::Machine& machine);
  void MaybePresent(platform::Machine& machine);
  // Renders the current screen into frame_; returns its width and height.
  std::pair<int, int> Render(platform::Machine& machine);
  void FeedAudio(platform::Machine& machine);
  void ThrowIfQuit();
  std::string NextScreenshotName() const;

  platform::Machine& machine_;
  std::string name_;
  std::string title_;  // the window's title; the disk in a floppy drive is added to it
  bool relative_mouse_;
  SdlLibrary sdl_;
  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<SdlAudio> audio_;
  std::unique_ptr<WavWriter> wav_;
  std::optional<ScriptPlayer> player_;
  Pacer pacer_;
  Uint32 wake_event_ = 0;
  std::chrono::steady_clock::time_point wall_start_;

  std::vector<uint32_t> frame_;
  std::vector<uint32_t> palette_;
  uint64_t shown_frame_ = ~0ull;  // retrace number of the last present
  uint64_t shown_generation_ = ~0ull;
  platform::DisplayMode shown_mode_ = platform::DisplayMode::Other;
  TextScreenState shown_text_;
  bool quit_ = false;
  bool suppress_text_ = false;  // a Ctrl/Alt key gave a BIOS key: drop its text input
  std::array<PointerInput, 64> pointer_queue_{};
  size_t pointer_first_ = 0, pointer_count_ = 0;
  size_t buttons_queued_ = 0;  // button changes in the queue

  // Statistics (printed when KLT_HOST_STATS is set).
  bool stats_ = false;
  uint64_t frames_presented_ = 0;
  double lead_min_ms_ = 1e9, lead_max_ms_ = -1e9;  // virtual time minus audio played
};

}  // namespace hosts
