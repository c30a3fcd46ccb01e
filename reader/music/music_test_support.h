// MusicRig: a fresh machine, library reader and player for the music tests, with helpers
// that run timer interrupts one by one and watch the player's state after each.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/library.h"
#include "platform/devices/pit.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/music/music_player.h"
#include "tools/lib/module_fixtures.h"

namespace reader::testing {

struct MusicRig {
  platform::TempFolder folder;
  platform::Machine machine;
  common::Library library{machine};
  MusicPlayer player{machine, library};
  platform::HandlerRegistration spy;
  std::function<void()> afterInterrupt;
  int interrupts = 0;

  explicit MusicRig(const platform::MachineProfile& profile = {}) : machine(profile) {
    machine.dos().Mount('C', {folder.path()});
  }

  // Writes the module as a plain file and loads it (the library stays closed).
  void Load(const tools::ModuleDescription& module, const std::string& name = "SONG.MOD") {
    folder.Write(name, tools::BuildModule(module));
    player.LoadModule(name);
  }

  // Starts the player with `port` as output and puts a watcher in front of the mixer on
  // vector 8: it counts the interrupts and calls afterInterrupt after each.
  void Start(uint16_t port = 0x378) {
    player.SetOutputPort(port);
    player.StartPlayer();
    spy = machine.vectors().Install([this](platform::Registers& regs) {
      player.MixerInterrupt(regs);
      ++interrupts;
      if (afterInterrupt) afterInterrupt();
    });
    machine.vectors().Set(8, spy.address());
  }

  // Lets virtual time run up to the moment of each of the next n timer interrupts.
  void RunInterrupts(int n) {
    for (int i = 0; i < n; ++i)
      machine.AdvanceTo(platform::PitClocksToNs(machine.pit().next_irq_clock()));
  }
  // Up to the end of the tick (the interrupt whose share 0 sets tickCountdown to 312).
  void RunToTickEnd() {
    do {
      RunInterrupts(1);
    } while (player.tickCountdown != MusicPlayer::kTickInterrupts);
  }
  void RunTicks(int n) {
    for (int i = 0; i < n; ++i) RunToTickEnd();
  }

  // Bytes written to `port` since recording began.
  std::vector<uint8_t> WritesTo(uint16_t port) {
    std::vector<uint8_t> out;
    for (const platform::PortBus::Write& w : machine.ports().recorded())
      if (w.port == port) out.push_back(w.value);
    return out;
  }
};

// A module of one pattern whose rows are given, speed set in row 0 of channel 4 unless
// `speed` is 0; instrument 1 is `sample`.
inline tools::ModuleDescription OnePattern(std::vector<std::pair<int, std::string>> rows,
                                           tools::ModuleSample sample, int speed = 6) {
  tools::ModuleDescription m;
  m.samples = {std::move(sample)};
  m.orders = {0};
  m.patterns.resize(1);
  for (auto& [row, text] : rows) m.patterns[0].Set(row, text);
  if (speed != 0) m.patterns[0].rows[0][3] = tools::ModuleCell{0, 0, 0xF, uint8_t(speed)};
  return m;
}

}  // namespace reader::testing
