// WebHost: the program in a browser page, with the page's sound device setting the pace.
//
// At each wait point the host takes the page's input (mouse moves as they come, but one
// button change or key per input poll, so the program sees every press and every release),
// runs the script if the page gave one, presents a frame when the screen changed (at most
// once per emulated retrace), and lets virtual time run up to what the Pacer allows. While
// it may not, it lets the browser run (klt_web_wait) until the sound device has played more,
// input arrives or the time has come. Until the page has started sound (browsers allow it
// only after a click), and whenever the device stalls, virtual time follows the page's clock.
//
// A scripted run takes its input from the script alone and never lets virtual time pass a
// command's time in one step, so its screenshots show what the headless run shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/audio/pacer.h"
#include "hosts/captures/text_renderer.h"
#include "hosts/script/script_player.h"
#include "hosts/web/web_audio.h"
#include "platform/host_io.h"


namespace hosts {

class WebHost : public platform::Host {
 public:
  // `script` may be null (the page's own input then).
  WebHost(platform::Machine& machine, const Script* script, int volume_percent = 100);
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) override;

  uint64_t frames_presented() const { return frames_presented_; }

 private:
  uint64_t WallNs() const;
  uint64_t Target(platform::Machine& machine);
  // The page's input; at an input poll at most one button change or key.
  void TakeInput(platform::Machine& machine, bool input_poll);
  // Lets the browser run up to `ms`; starts the sound path once the page has sound.
  void Wait(int ms);
  void StartAudioIfReady();
  void MaybePresent(platform::Machine& machine);
  void Present(platform::Machine& machine);
  // A script's screenshot: the screen as the page shows it now.
  void Screenshot(platform::Machine& machine, const std::string& name);
  void FeedAudio(platform::Machine& machine);
  // A scripted run's input poll goes no further than the next command's time.
  uint64_t ScriptLimitNs() const;

  platform::Machine& machine_;
  int volume_;
  std::optional<ScriptPlayer> player_;
  std::unique_ptr<WebAudio> audio_;
  Pacer pacer_{0};
  double wall_start_ms_;
  double last_yield_ms_;
  uint64_t last_change_ns_ = 0;  // virtual time of the last button change or key
  double last_event_ms_ = -1;    // the page's time stamp of the last event taken
  uint64_t last_event_ns_ = 0;   // and the virtual time it was taken at

  std::vector<uint32_t> frame_;  // RGBA bytes in memory order
  uint64_t shown_frame_ = ~0ull;  // retrace number of the last present
  uint64_t shown_generation_ = ~0ull;
  platform::DisplayMode shown_mode_ = platform::DisplayMode::Other;
  TextScreenState shown_text_;
  uint64_t frames_presented_ = 0;
};

}  // namespace hosts
