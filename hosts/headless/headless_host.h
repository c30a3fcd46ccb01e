// HeadlessHost: no window and no sound device; virtual time only, driven by a script.
#pragma once

#include <memory>
#include <string>

#include "hosts/audio/wav_writer.h"
#include "hosts/script/script_player.h"
#include "platform/host_io.h"

namespace hosts {

// Each input poll lets 1 ms of virtual time pass, a retrace or Delay wait jumps to its
// deadline; the script's commands run at the wait points (see ScriptPlayer). The sound
// output is drained at every wait point, into the WAV file when one is asked for.
class HeadlessHost : public platform::Host {
 public:
  // Throws std::runtime_error when the WAV file cannot be created. `capture` replaces the
  // screenshot and dump writers (tests).
  HeadlessHost(platform::Machine& machine, Script script, const std::string& wav_path = {},
               ScriptPlayer::Capture capture = {});
  ~HeadlessHost() override;  // drains the last sound and finishes the WAV file
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  void Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) override;

  const ScriptPlayer& player() const { return player_; }

 private:
  void DrainAudio();

  platform::Machine& machine_;
  ScriptPlayer player_;
  std::unique_ptr<WavWriter> wav_;
};

}  // namespace hosts
