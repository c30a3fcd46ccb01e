// HeadlessHost: the scripted, deterministic host.
#include "hosts/headless/headless_host.h"

#include <cstdio>

#include "hosts/captures/captures.h"
#include "hosts/captures/frame.h"
#include "hosts/options/host_setup.h"
#include "hosts/options/options.h"
#include "platform/host_io.h"

namespace hosts {

// Runs a program without window or sound device by joining its wait points to the script player,
// the screenshot writer and an optional WAV file. At a wait point the due commands run first, then
// virtual time moves on, and then the sound is drained. Graphics screenshots are handed to a
// background writer and their script lines are kept, so that a failure found later can still name
// its line. A ProcessExit raised at an input poll is held back until the pending screenshots are
// finished.
HeadlessHost::HeadlessHost(platform::Machine& machine, Script script, const std::string& wav_path,
                           ScriptPlayer::Capture capture)
    : machine_(machine),
      player_(std::move(script),
              capture ? std::move(capture)
                      : [this](platform::Machine& m, const ScriptCommand& c) { Capture(m, c); }) {
  if (!wav_path.empty()) wav_ = std::make_unique<WavWriter>(wav_path);
}

// Failures are printed because a destructor must not throw. The remaining sound has to be drained
// before the WAV file is finished, or its end would be missing.
HeadlessHost::~HeadlessHost() {
  DrainAudio();
  if (wav_ && !wav_->Finish()) std::fprintf(stderr, "cannot finish the WAV file\n");
  if (auto failure = FinishScreenshots()) std::fprintf(stderr, "%s\n", failure->c_str());
  player_.ReportUnreached();
}

void HeadlessHost::Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) {
  if (kind == platform::WaitKind::InputPoll) {
    // A screenshot failure found while ending replaces the exit in flight, so a script that would
    // have ended normally still gives the usage exit code.
    try {
      player_.OnInputPoll(machine);
    } catch (const platform::ProcessExit&) {
      // The script has ended (or failed): the run ends once its screenshots are written.
      if (auto failure = FinishScreenshots()) throw platform::ProcessExit{kUsageExit, *failure};
      throw;
    }
    platform::HostIo(machine).Advance(platform::HostIo::kInputPollNs);
  } else {
    // Captures may already have moved the clock part of the way; the next call covers the rest up
    // to the deadline.
    player_.OnWait(machine, deadline_ns);
    platform::HostIo(machine).AdvanceTo(deadline_ns);
  }
  DrainAudio();
}

std::optional<std::string> HeadlessHost::FinishScreenshots() {
  try {
    pngs_.Finish();
  } catch (const PngWriter::Failed& failed) {
    return Describe(failed);
  }
  return std::nullopt;
}

void HeadlessHost::Capture(platform::Machine& machine, const ScriptCommand& command) {
  if (command.kind == ScriptCommand::Kind::Screenshot) {
    // The pixel buffer comes from the writer and is moved back to it below, so its storage can be
    // used again.
    GraphicsScreen screen{pngs_.SpareBuffer()};
    if (VisibleGraphics(machine, screen)) {
      try {
        pngs_.WriteIndexed(command.path, kScreenWidth, kScreenHeight, std::move(screen.indices),
                           screen.palette);
      } catch (const PngWriter::Failed& failed) {
        throw platform::ProcessExit{kUsageExit, Describe(failed)};
      }
      // Added only once the writer has accepted the picture, so that position n here belongs to
      // the writer's picture n, which Describe relies on.
      png_lines_.push_back(command.line);
      return;
    }
  }
  // Dumps, and screenshots with no graphics picture to take, are written at once on this thread.
  ScriptPlayer::DefaultCapture(machine, command);
}

std::string HeadlessHost::Describe(const PngWriter::Failed& failed) const {
  int line = failed.index < png_lines_.size() ? png_lines_[failed.index] : 0;
  return player_.script().file() + ":" + std::to_string(line) + ": " + failed.what();
}

void HeadlessHost::DrainAudio() {
  // The sound is taken even when there is no WAV file to receive it.
  platform::HostIo(machine_).TakeAudio(levels_);
  if (wav_) wav_->Write(levels_);
}

std::unique_ptr<platform::Host> CreateHeadlessHost(platform::Machine& machine,
                                                   const HostSetup& setup) {
  // Without a script the host plays an empty one, which ends the run at the first input poll.
  return std::make_unique<HeadlessHost>(machine, setup.script ? *setup.script : Script{},
                                        setup.options.wav);
}

}  // namespace hosts
