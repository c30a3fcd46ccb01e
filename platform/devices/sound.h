// Sound devices fed by Out: PC speaker (port 61h + counter 2), Covox DACs on LPT1/LPT2
// (378h, 278h) and the Sound Blaster DSP at 220h. Each gives its current output level to
// the AudioSink.
#pragma once

#include <cstdint>

#include "platform/pc/ports.h"

namespace platform {

class Machine;

class PcSpeaker : public PortDevice {
 public:
  explicit PcSpeaker(Machine& machine);
  // Mean output level (0..255) since the last call, up to `clock` (PIT clocks).
  uint8_t LevelUpTo(uint64_t clock);
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  Machine& machine_;
  uint8_t port61_ = 0;
  PortRegistration port_;
};

class Covox : public PortDevice {
 public:
  Covox(Machine& machine, uint16_t data_port);
  uint8_t level() const { return level_; }
  bool written() const { return written_; }
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  uint8_t level_ = 0;
  bool written_ = false;
  PortRegistration port_;
};

class SoundBlaster : public PortDevice {
 public:
  explicit SoundBlaster(Machine& machine);  // answers only when the profile has one
  uint8_t level() const { return level_; }
  bool speaker_on() const { return speaker_on_; }
  uint8_t PortRead(uint16_t port) override;
  void PortWrite(uint16_t port, uint8_t value) override;

 private:
  Machine& machine_;
  uint8_t level_ = 128;
  bool speaker_on_ = false;
  PortRegistration ports_;
};

}  // namespace platform
