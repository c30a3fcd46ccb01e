// Fuzzes the module loader and the player: part 1 is the module, loaded from the library or
// (parameter bit) a plain file, then a few thousand timer interrupts of playback and a
// few hundred ticks of the sequencer.
#include <cstdint>

#include "fuzz/fuzz_rig.h"
#include "platform/devices/pit.h"
#include "reader/music/music_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Parts parts(data, size);
  fuzz::FuzzRig rig(parts.Param(3) >> 5);
  const bool fromFile = parts.Param(0) & 1;
  if (fromFile)
    rig.WriteFile("SONG.MOD", parts[1]);
  else
    rig.OpenLibrary({{"SONG.MOD", parts[1]}});
  reader::MusicPlayer player(rig.machine, rig.library);
  try {
    player.LoadModule("SONG.MOD");
    // Output: the parallel port or the speaker (the Sound Blaster needs its reset first).
    if (parts.Param(0) & 2) {
      player.InitSoundBlaster();
    } else {
      player.SetOutputPort(parts.Param(0) & 4 ? reader::MusicPlayer::kSpeakerPort : 0x378);
    }
    player.StartPlayer();
    const int interrupts = 2000 + 32 * parts.Param(1);
    for (int i = 0; i < interrupts; ++i)
      rig.machine.AdvanceTo(platform::PitClocksToNs(rig.machine.pit().next_irq_clock()));
    player.StopPlayer();
    // Then many ticks at once, so that the sequencer walks rows, patterns and the order list
    // (a tick at playback speed is 312 interrupts): the handler is called for the last
    // interrupts of each tick only, where its sequencer shares run.
    platform::Registers regs{};
    const int ticks = 400 + 8 * parts.Param(2);
    for (int t = 0; t < ticks; ++t) {
      player.tickCountdown = 8;
      for (int i = 0; i < 8; ++i) player.MixerInterrupt(regs);
    }
    player.FreeModule();
  } catch (const platform::ProcessExit&) {
  }
  return 0;
}
