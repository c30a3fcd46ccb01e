// HeadlessHost: no window and no sound device; virtual time only, driven by a script.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/audio/wav_writer.h"
#include "hosts/captures/png.h"
#include "hosts/script/script_player.h"
#include "platform/host_io.h"

namespace hosts {

// Each input poll lets 1 ms of virtual time pass, a retrace or Delay wait jumps to its
// deadline; the script's commands run at the wait points (see ScriptPlayer). The sound
// output is drained at every wait point, into the WAV file when one is asked for.
// Graphics screenshots are compressed on worker threads while the program goes on; the run
// ends only once they are written (a file that failed ends it with the usage exit code and
// "FILE:LINE: cannot write ...", as a capture that fails at once does).
class HeadlessHost : public platform::Host {
 public:
  // Throws std::runtime_error when the WAV file cannot be created. `capture` replaces the
  // screenshot and dump writers (tests).
  HeadlessHost(platform::Machine& machine, Script script, const std::string& wav_path = {},
               ScriptPlayer::Capture capture = {});
  ~HeadlessHost() override;  // drains the last sound, finishes the WAV file and screenshots
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  void Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) override;

  const ScriptPlayer& player() const { return player_; }

  // Waits for the screenshots still being written. Returns "FILE:LINE: cannot write ..." for
  // the first that failed and has not been reported yet.
  std::optional<std::string> FinishScreenshots();

 private:
  void DrainAudio();
  void Capture(platform::Machine& machine, const ScriptCommand& command);
  std::string Describe(const PngWriter::Failed& failed) const;  // "FILE:LINE: ..."

  platform::Machine& machine_;
  PngWriter pngs_;
  std::vector<int> png_lines_;  // the script line of each screenshot given to pngs_
  ScriptPlayer player_;
  std::unique_ptr<WavWriter> wav_;
  std::vector<uint8_t> levels_;  // the sound taken at a wait point (its storage is kept)
};

}  // namespace hosts
