// HeadlessHost: the scripted, deterministic host.
#include "hosts/headless/headless_host.h"

#include <cstdio>

#include "hosts/options/host_setup.h"
#include "platform/host_io.h"

namespace hosts {

HeadlessHost::HeadlessHost(platform::Machine& machine, Script script, const std::string& wav_path,
                           ScriptPlayer::Capture capture)
    : machine_(machine), player_(std::move(script), std::move(capture)) {
  if (!wav_path.empty()) wav_ = std::make_unique<WavWriter>(wav_path);
}

HeadlessHost::~HeadlessHost() {
  DrainAudio();
  if (wav_ && !wav_->Finish()) std::fprintf(stderr, "cannot finish the WAV file\n");
  player_.ReportUnreached();
}

void HeadlessHost::Idle(platform::Machine& machine, platform::WaitKind kind, uint64_t deadline_ns) {
  if (kind == platform::WaitKind::InputPoll) {
    player_.OnInputPoll(machine);
    platform::HostIo(machine).Advance(platform::HostIo::kInputPollNs);
  } else {
    player_.OnWait(machine, deadline_ns);
    platform::HostIo(machine).AdvanceTo(deadline_ns);
  }
  DrainAudio();
}

void HeadlessHost::DrainAudio() {
  std::vector<uint8_t> levels = platform::HostIo(machine_).TakeAudio();
  if (wav_) wav_->Write(levels);
}

std::unique_ptr<platform::Host> CreateHeadlessHost(platform::Machine& machine,
                                                   const HostSetup& setup) {
  return std::make_unique<HeadlessHost>(machine, setup.script ? *setup.script : Script{},
                                        setup.options.wav);
}

}  // namespace hosts
