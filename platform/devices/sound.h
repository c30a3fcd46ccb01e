// Sound devices fed by Out: the PC speaker (port 61h + PIT counter 2), Covox DACs on LPT1 and
// LPT2 (378h, 278h) and the Sound Blaster DSP at 220h. Each one renders its output up to the
// moment of every change and hands the AudioSink the area under its level for each sample
// period. Levels are signed, in 8-bit sample steps around the sink's centre: 0 is silence,
// which is also what every device gives while it is idle.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/pc/ports.h"

namespace platform {

class Machine;

// A level that changes at moments of PIT clocks, integrated for the sample periods.
class LevelTrack {
 public:
  // The level from `clock` on.
  void Set(int level, uint64_t clock) {
    Render(clock);
    level_ = level;
  }
  int level() const { return level_; }
  // As after Set(level, clock) and TakeArea(clock).
  void Settle(int level, uint64_t clock) {
    level_ = level;
    from_ = clock;
    area_ = 0;
  }
  // Level x clocks since the last take, up to `clock`.
  int64_t TakeArea(uint64_t clock) {
    Render(clock);
    int64_t area = area_;
    area_ = 0;
    return area;
  }

 private:
  void Render(uint64_t clock) {
    if (clock <= from_) return;
    area_ += int64_t(level_) * int64_t(clock - from_);
    from_ = clock;
  }
  int level_ = 0;
  uint64_t from_ = 0;
  int64_t area_ = 0;
};

// PC speaker. Port 61h (PPI port B):
//   bit 0  counter 2 gate            bit 1  speaker data (the line = counter 2 output AND it)
//   bit 4  refresh toggle (read)     bit 5  counter 2 output (read)
// The line high pushes the cone (full level), low lets it rest (silence). A pulse of N
// clocks per sample period thus gives a level in proportion to its width.
class PcSpeaker : public PortDevice {
 public:
  static constexpr int kHighLevel = 127;

  explicit PcSpeaker(Machine& machine);
  uint8_t port61() const { return port61_; }
  bool gate_on() const { return port61_ & 0x01; }
  bool data_on() const { return port61_ & 0x02; }
  // A tone is sounding: gate and data on and counter 2 making a square wave (mode 3), as
  // for a beep. The terminal host rings its bell on it.
  bool sounding() const;
  double tone_hz() const;  // the square wave's frequency while sounding, else 0

  int64_t TakeArea(uint64_t clock);
  // True when the output stays one level from `clock` on until port 61h or counter 2
  // changes, with that level (per clock) in `level`.
  bool SteadyLevel(uint64_t clock, int& level) const;
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  void RenderUpTo(uint64_t clock);
  Machine& machine_;
  uint8_t port61_ = 0;
  uint64_t from_ = 0;
  int64_t area_ = 0;
  PortRegistration port_;
};

// Covox: a resistor DAC on a parallel port's data register. The byte is the level (80h the
// centre); a DAC never written to is silent.
class Covox : public PortDevice {
 public:
  Covox(Machine& machine, uint16_t data_port);
  uint8_t level() const { return level_; }
  bool written() const { return written_; }

  int64_t TakeArea(uint64_t clock) { return track_.TakeArea(clock); }
  int track_level() const { return track_.level(); }
  // As after writes of a block's bytes, the last one `last` at `clock`, each followed by the
  // sink's take.
  void EndBlock(uint8_t last, uint64_t clock) {
    level_ = last;
    written_ = true;
    track_.Settle(int(last) - 0x80, clock);
  }
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  Machine& machine_;
  uint8_t level_ = 0;
  bool written_ = false;
  LevelTrack track_;
  PortRegistration port_;
};

// Sound Blaster DSP (version 2.01) at base 220h, direct output only (no DMA, no IRQ):
//   226h  write: reset (1, then 0: the DSP answers AAh)
//   22Ah  read:  data from the DSP
//   22Ch  write: command or its data byte; read: bit 7 = 1 while busy (never: 7Fh)
//   22Eh  read:  bit 7 = 1 when data waits at 22Ah
// Commands: 10h direct 8-bit output (data byte follows), D1h speaker on, D3h speaker off,
// D8h speaker status, E1h version, E0h identification, 20h direct input; the DMA and time
// constant commands take their data bytes and do nothing. After a reset the speaker is off
// and the DAC stands at 80h, its centre. With the profile's sound_blaster false no port
// answers: reads give FFh (busy for ever), writes vanish.
class SoundBlaster : public PortDevice {
 public:
  static constexpr uint16_t kBase = 0x220;

  explicit SoundBlaster(Machine& machine);
  bool present() const { return present_; }
  uint8_t level() const { return level_; }
  bool speaker_on() const { return speaker_on_; }

  int64_t TakeArea(uint64_t clock) { return track_.TakeArea(clock); }
  int track_level() const { return track_.level(); }
  // Direct output in a block (a 10h command and its byte per interrupt) is possible: the
  // card answers and waits for a command.
  bool TakesDirectBlock() const { return present_ && !in_reset_ && data_needed_ == 0; }
  // The output level the byte gives (0 while the speaker is off).
  int DirectLevel(uint8_t value) const { return speaker_on_ ? int(value) - 0x80 : 0; }
  // As after a block's commands, the last byte `last` at `clock`, each followed by the
  // sink's take.
  void EndDirectBlock(uint8_t last, uint64_t clock) {
    command_ = 0x10;
    data_needed_ = 0;
    level_ = last;
    track_.Settle(DirectLevel(last), clock);
  }
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  void Command(uint8_t value);
  void Output();
  uint64_t NowClock() const;

  Machine& machine_;
  bool present_;
  bool in_reset_ = false;
  uint8_t level_ = 0x80;
  bool speaker_on_ = false;
  uint8_t command_ = 0;     // command waiting for its data bytes
  int data_needed_ = 0;
  std::deque<uint8_t> replies_;
  uint8_t last_reply_ = 0xFF;
  LevelTrack track_;
  PortRegistration reset_, read_, write_, status_;
};

}  // namespace platform
