// SdlHost: the program in a window, with the sound card setting the pace of virtual time.
//
// At each wait point the host pumps SDL's events into the machine (keys to the keyboard
// controller, the pointer to the mouse driver), runs the script if one was given, presents
// a frame when the screen changed (at most once per emulated retrace), and lets virtual time
// run up to what the Pacer allows, sleeping while it may not (in poll() on the display and
// the callback's eventfd on X11, else in SDL_WaitEventTimeout): an audio callback or an
// input event wakes it. Closing the window throws QuitRequested.
// A scripted run (--script) takes its keys and mouse from the script alone, so that it shows
// what the headless run of the same script shows; the window's own keys and closing it still
// work.
//
// The host's own keys, never seen by the program, each with a short notice in the title bar:
// Alt+Enter fullscreen, Ctrl+F4 the next disk into a floppy drive with several (the title
// bar keeps saying which), F12 screenshot (an 8-bit paletted PNG in $XDG_PICTURES_DIR, else the
// working folder, never inside a mounted drive), Ctrl+F6 WAV recording on and off, Ctrl+F8
// mute, Ctrl+F11 and Ctrl+F12 (or the volume keys) volume down and up, Pause (virtual time
// stands, the picture stays); with a relative mouse, Ctrl+F10 or the middle button let the
// pointer go, a click in the window takes it again.
//
// Idle, the host sleeps until something is due: input, the sound ring below its low water
// (the audio callback wakes it then, and only then), or the next frame. Input, a presented
// frame and a wait for the beam count as activity for the Pacer: after a second without, the
// emulation runs up to kQuietLatencyMs ahead of the sound card and the host wakes a few times
// a second.
#pragma once

#include "hosts/sdl/sdl_library.h"

#include <array>
#include <chrono>
#include <filesystem>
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
  // The sound kept queued while nothing happens on the screen or in the input.
  static constexpr int kQuietLatencyMs = 150;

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
  // Rows of the last frame sent that differed from the one before.
  std::pair<int, int> last_rows_uploaded() const { return last_rows_; }
  // The title bar's text now (with a notice while one shows).
  std::string title() const;
  bool paused() const { return paused_; }
  // Nothing has happened for a second: the emulation runs up to kQuietLatencyMs ahead.
  bool quiet() const { return pacer_.quiet(); }
  int volume() const { return muted_ ? 0 : volume_; }

 private:
  struct SdlLibrary {  // SDL_Init / SDL_Quit
    SdlLibrary();
    ~SdlLibrary();
  };

  uint64_t WallNs() const;
  uint64_t Target(platform::Machine& machine);
  // Handles the waiting events; with `timeout_ms` > 0 first waits up to that long for one,
  // with 0 pumps the window system's events, with -1 only takes what is queued.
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
  // A free name PREFIX-NNNN.EXT in the folder for captures (see above).
  std::string NextCaptureName(const char* xdg_dir, const char* ext) const;
  bool HostKey(platform::Machine& machine, SDL_Keycode sym, Uint16 mod, bool repeat);
  void Notice(const std::string& text);
  void ApplyVolume();
  void ToggleWav();
  void ReleaseMouse(bool released);
  // The pacer for the sound device (the wall clock without one).
  Pacer NewPacer() const;
  void SaveWindowSettings();

  platform::Machine& machine_;
  std::string name_;
  std::string title_;  // the window's title; the disk in a floppy drive is added to it
  std::string disk_;   // \"drive A: disk 2 of 3\" once Ctrl+F4 changed one
  bool relative_mouse_;
  bool mouse_released_ = false;
  int sensitivity_ = 100;
  int mickey_rest_x_ = 0, mickey_rest_y_ = 0;  // hundredths of a mickey carried over
  int volume_ = 100;
  bool muted_ = false;
  bool paused_ = false;
  bool save_config_ = false;
  std::string config_path_;
  std::vector<std::filesystem::path> drive_folders_;  // captures never go in these
  std::string notice_;
  uint64_t notice_until_ = 0;  // wall time
  uint64_t last_pump_ = ~0ull;   // wall time of the last event pump
  std::vector<uint8_t> levels_;  // the audio taken at a wait point (its storage is kept)
  bool own_wav_ = false;         // wav_ was started with Ctrl+F6
  SdlLibrary sdl_;
  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<SdlAudio> audio_;
  std::unique_ptr<WavWriter> wav_;
  std::optional<ScriptPlayer> player_;
  Pacer pacer_;
  Uint32 wake_event_ = 0;
  int x11_fd_ = -1, wake_fd_ = -1;  // see Pump
  bool x_touched_ = true;           // X calls since the last pump
  std::chrono::steady_clock::time_point wall_start_;

  std::vector<uint32_t> frame_;
  std::vector<uint32_t> shown_pixels_;  // what the window's texture holds
  std::pair<int, int> last_rows_{0, 0};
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
  std::array<uint64_t, 3> waits_{};                // by WaitKind
  uint64_t sleeps_ = 0, quiet_sleeps_ = 0;
  uint64_t underruns_seen_ = 0;
};

}  // namespace hosts
