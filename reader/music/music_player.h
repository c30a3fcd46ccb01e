// MusicPlayer: the background music — module loader, timer-interrupt mixer with its three
// outputs, keyboard interrupt, and the song sequencer with its effects. One per program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/pc/memory.h"
#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"
#include "reader/music/song.h"

namespace platform {
class Machine;
}
namespace common {
class Library;
}

namespace reader {

// Where the sequencer stands in the song. Start values as given; ResetSequencer sets them.
struct SequencerState {
  uint8_t rowTick = 1;          // ticks left in the row; its cells are read while it is 1
  uint8_t speed = 10;           // ticks per row
  uint8_t rowsLeft = 1;         // rows left in the pattern
  uint8_t breakMask = 0;        // 0 while a pattern break or position jump waits
  uint16_t orderPosition = 0;   // next order position to play
  uint16_t rowOffset = 0;       // the current row in PatternBlock
  uint8_t effectZeroCount = 0;  // cells of the current row with effect 0
  uint8_t arpInterval = 0;      // ticks between arpeggio steps
  uint8_t arpCountdown = 0;
  uint8_t arpMask = 0;          // F0h or 0Fh: the parameter nibble of the next step
  uint8_t songEnded = 0;        // FFh once ordersLeft reached 0
};

class MusicPlayer {
 public:
  // Ports and timings of the output.
  static constexpr uint16_t kDspWritePort = 0x22C;
  static constexpr uint16_t kSpeakerPort = 0x42;
  static constexpr uint16_t kTickInterrupts = 312;  // timer interrupts per tick
  // Bounds of the busy waits (working hardware answers within a few reads; a missing or
  // hung device must not stop the handler): DSP status reads per output byte, about half
  // of the 63 us between two interrupts at one ISA cycle a read; 8042 status reads per wait.
  static constexpr int kDspWaitReads = 32;
  static constexpr int kKeyboardWaitReads = 4096;
  static constexpr int kDspResetReads = 100;

  MusicPlayer(platform::Machine& machine, common::Library& library);
  ~MusicPlayer();  // a player still running gives the vectors and the timer back
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // --- Module loader.
  // Reads the module `name` (a library entry while the library is open, else a DOS path)
  // into `song`. Every failure ends the program (platform::ProcessExit): exit code 1 for a
  // missing entry or file and for any short read, run-time error 201 for a songLength of
  // 255, 215 for 64 patterns or more, 203 when the heap runs out, the platform's error for
  // an I/O error. Just before such an end the load-failure hook runs, so that the caller
  // can give the screen and the pointer back first.
  void LoadModule(std::string_view name);
  // Gives the pattern and sample blocks back, silences the channels, ResetSequencer.
  void FreeModule();
  void OnLoadFailure(std::function<void()> hook) { loadFailure_ = std::move(hook); }

  // --- Sound output.
  void InitSoundBlaster();
  void SetOutputPort(uint16_t port);
  // Divisor 75 on counter 0, counter 2 for the speaker, MixerInterrupt on vector 8 and
  // KeyboardInterrupt on vector 9. Silences the channels first; the song goes on where it
  // stood.
  void StartPlayer();
  void StopPlayer();
  bool running() const { return running_; }
  void MixerInterrupt(platform::Registers& regs);
  // MixerInterrupt's block form: the first interrupts of the block (at most kMaxBlock),
  // their sequencer shares at their interrupts, their bytes handed to the output device and
  // the sound sink with their times. Returns how many it ran; 0 where the output port
  // cannot take a block.
  uint32_t MixerBlock(const platform::TimerBlock& block);
  static constexpr uint32_t kMaxBlock = 1024;
  // The block form mixes with the fastest vector instructions the processor has (AVX-512
  // byte permutes, AVX2 gathers), else with plain code; tests hold each to the handler.
  enum class MixingPath : uint8_t { kScalar, kAvx2, kAvx512 };
  static void LimitMixing(MixingPath fastest);  // the fastest path it may take
  static MixingPath FastestMixing();            // the fastest this processor has
  void KeyboardInterrupt(platform::Registers& regs);

  // --- Sequencer.
  // One share of a tick's work, for the new tickCountdown 4, 3, 2, 1 or 0.
  void SequencerShare(uint8_t share);
  void ResetSequencer();

  // --- State shared by the main program and the handler.
  Song song;
  std::array<Channel, kChannelCount> channels{};  // channel 1 is channels[0]
  SequencerState sequencer;
  uint16_t tickCountdown = 4;
  uint16_t outputPort = kDspWritePort;

 private:
  void Load(std::string_view name);
  void ReadExactly(bool fromLibrary, std::span<uint8_t> buffer);
  void ConvertSampleHeaders();
  void SilenceChannels();
  void Mix(Channel& c, uint16_t& sum);
  // A short loop laid end to end, so that a block's runs do not end at every turn.
  struct LoopCopy {
    const uint8_t* data = nullptr;  // the sample, loop start and length it was copied from
    uint16_t start = 0, length = 0;
    uint16_t size = 0;              // whole turns held
    std::array<uint8_t, 256> bytes{};
  };
  static constexpr uint16_t kShortLoop = 64;  // loops up to this many bytes are copied
  void MixRuns(Channel& c, LoopCopy& copy, std::span<uint16_t> sums);
  bool MixLoopCopy(Channel& c, LoopCopy& copy, std::span<uint16_t> sums, size_t& k);
  void EndOfSample(Channel& c);
  void EffectsShare();
  void RowStart();
  void ReadCell(int channel);
  void ArpeggioStep(Channel& c);
  bool WaitKeyboardInput();
  void Uninstall();

  platform::Machine& machine_;
  common::Library& library_;
  platform::DosFile file_;  // the plain-file source, left open after loading
  std::function<void()> loadFailure_;
  bool running_ = false;
  platform::FarPtr savedTimer_{}, savedKeyboard_{};
  uint8_t savedMask_ = 0;
  platform::HandlerRegistration mixerHandler_, keyboardHandler_;
  std::array<uint16_t, kMaxBlock> blockSums_{};
  std::array<uint8_t, kMaxBlock> blockBytes_{};
  std::array<LoopCopy, kChannelCount> loopCopies_{};
};

}  // namespace reader
