// The module of the music benchmarks: four busy channels, looped and one-shot samples.
#pragma once

#include <cstdint>
#include <vector>

#include "common/library.h"
#include "platform/devices/audio_sink.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/music/music_player.h"
#include "tools/lib/module_fixtures.h"

namespace reader::testing {

// Four busy channels: a note on every channel every row or two, looped and one-shot
// samples, arpeggios, slides and volume changes, speed 6.
inline tools::ModuleDescription BenchModule() {
  tools::ModuleDescription m;
  std::vector<int8_t> noise(6000);
  uint32_t seed = 12345;
  for (size_t i = 0; i < noise.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    noise[i] = int8_t(int((seed >> 16) & 0xFF) * int(noise.size() - i) / int(noise.size()) - 64);
  }
  m.samples = {
      tools::SampleOf(tools::SineWave(64, 32, 110), 0, 1024),
      tools::SampleOf(tools::SquareWave(40, 50, 80), 0, 1000),
      tools::SampleOf(tools::SineWave(16, 256, 90), 512, 1536),
      tools::SampleOf(noise),  // no loop: falls silent
  };
  static constexpr const char* kNotes[] = {"C-1", "E-1", "G-1", "C-2", "D#2", "G-2", "A#2",
                                           "C-3", "D-3", "F-3", "G-3", "B-3"};
  m.patterns.resize(4);
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    for (int r = 0; r < 64; ++r) {
      tools::ModuleRow& row = m.patterns[p].rows[size_t(r)];
      auto note = [&](int k) { return tools::PeriodOf(kNotes[size_t(k) % std::size(kNotes)]); };
      row[0] = {1, note(r + int(p)), 0x0, uint8_t(r % 4 == 0 ? 0x37 : 0)};
      if (r % 2 == 0) row[1] = {2, note(r * 3), 0xA, uint8_t(r % 8 == 0 ? 0x02 : 0x10)};
      row[2] = {3, note(r * 5 + 2), uint8_t(r % 3 == 0 ? 0xC : 0x0), uint8_t(r % 3 == 0 ? 0x30 : 0x47)};
      if (r % 4 == 1) row[3] = {4, note(r), 0x0, 0};
    }
  }
  m.patterns[0].rows[0][3] = tools::ModuleCell{4, tools::PeriodOf("C-2"), 0xF, 6};
  m.orders = {0, 1, 2, 3, 1, 2};
  return m;
}

// The player on a machine playing `module` through `port`: one second of virtual time at a
// time, with the sound taken from the sink as a host would (timer blocks where the port
// takes them, else interrupt by interrupt).
struct MachineMusic {
  platform::TempFolder folder;
  platform::Machine machine;
  common::Library library{machine};
  MusicPlayer player{machine, library};

  MachineMusic(uint16_t port, const tools::ModuleDescription& module) {
    machine.dos().Mount('C', {folder.path()});
    folder.Write("BENCH.MOD", tools::BuildModule(module));
    player.LoadModule("BENCH.MOD");
    if (port == MusicPlayer::kDspWritePort) player.InitSoundBlaster();
    player.SetOutputPort(port);
    player.StartPlayer();
  }
  size_t OneSecond() {
    machine.Advance(1000000000);
    return machine.audio().Take().size();
  }
};

}  // namespace reader::testing
