// Sound devices: PC speaker, Covox DACs, Sound Blaster DSP.
#include "platform/devices/sound.h"

#include "platform/devices/pit.h"
#include "platform/machine.h"

namespace platform {

namespace {
// Turns port writes into levels stamped in PIT clocks and sums level times clocks until the area
// is taken. The speaker gets its sum by asking the PIT how long counter 2's output was high, so
// each span must be rendered before the data bit changes. The Covox and the DSP pass signed levels
// to a LevelTrack, which closes the old span itself.
uint64_t ClockOf(const Machine& machine) { return NsToPitClocks(machine.now_ns()); }
}  // namespace

// --- PC speaker.

PcSpeaker::PcSpeaker(Machine& machine)
    : machine_(machine), port_(machine.ports().Register(0x61, 0x61, this)) {
  // The callback holds this pointer, so the speaker must stay at its address while the PIT can
  // call it.
  machine.pit().OnCounter2Change([this](uint64_t clock) { RenderUpTo(clock); });
  machine.pit().SetGate2(false);  // port 61h starts with the gate off
}

// A clock at or before from_ adds nothing, so repeated calls count no span twice. With data off,
// from_ still moves on, or the silent span would be counted later. A pulse low for 32 of 75 clocks
// adds 43 * 127 = 5461.
void PcSpeaker::RenderUpTo(uint64_t clock) {
  if (clock <= from_) return;
  if (data_on()) {
    uint64_t high = machine_.pit().HighClocks(2, from_, clock);
    area_ += int64_t(high) * kHighLevel;
  }
  from_ = clock;
}

int64_t PcSpeaker::TakeArea(uint64_t clock) {
  RenderUpTo(clock);
  int64_t area = area_;
  area_ = 0;
  return area;
}

// On false, level is left at 0 and the caller must integrate instead.
bool PcSpeaker::SteadyLevel(uint64_t clock, int& level) const {
  level = 0;
  if (!data_on()) return true;
  const Pit::Counter& c = machine_.pit().counter(2);
  if (c.counting && c.running) return false;  // the output follows the count
  level = machine_.pit().Output(2, clock) ? kHighLevel : 0;
  return true;
}

bool PcSpeaker::sounding() const {
  const Pit::Counter& c = machine_.pit().counter(2);
  return gate_on() && data_on() && c.counting && c.running && c.mode == 3;
}

double PcSpeaker::tone_hz() const {
  return sounding() ? double(kPitHz) / machine_.pit().counter(2).reload : 0.0;
}

uint8_t PcSpeaker::PortRead(uint16_t) {
  uint64_t clock = ClockOf(machine_);
  uint8_t value = port61_ & 0x0F;
  // Clocks 0-17 read as 0, 18-35 as 1, 36-53 as 0 again.
  if ((clock / 18) & 1) value |= 0x10;  // memory refresh every 18 clocks (15 us)
  if (machine_.pit().Output(2, clock)) value |= 0x20;
  return value;
}

void PcSpeaker::PortWrite(uint16_t, uint8_t value) {
  // The span so far belongs to the old data bit, so it is rendered before port61_ changes.
  RenderUpTo(ClockOf(machine_));
  port61_ = value;
  machine_.pit().SetGate2(value & 0x01);
}

// --- Covox.

Covox::Covox(Machine& machine, uint16_t data_port)
    : machine_(machine), port_(machine.ports().Register(data_port, data_port, this)) {}

uint8_t Covox::PortRead(uint16_t) { return level_; }

void Covox::PortWrite(uint16_t, uint8_t value) {
  level_ = value;
  written_ = true;
  // Byte 80h gives 0, 0 gives -128 and FFh gives 127.
  track_.Set(int(value) - 0x80, ClockOf(machine_));
}

// --- Sound Blaster DSP.

SoundBlaster::SoundBlaster(Machine& machine)
    : machine_(machine), present_(machine.profile().sound_blaster) {
  if (!present_) return;
  PortBus& bus = machine.ports();
  reset_ = bus.Register(kBase + 0x6, kBase + 0x6, this);
  read_ = bus.Register(kBase + 0xA, kBase + 0xA, this);
  write_ = bus.Register(kBase + 0xC, kBase + 0xC, this);
  status_ = bus.Register(kBase + 0xE, kBase + 0xE, this);
}

uint64_t SoundBlaster::NowClock() const { return ClockOf(machine_); }

// level_ survives speaker off: a byte of 200 sent then gives 0, and D1h later brings it out as 72.
void SoundBlaster::Output() { track_.Set(speaker_on_ ? int(level_) - 0x80 : 0, NowClock()); }

uint8_t SoundBlaster::PortRead(uint16_t port) {
  switch (port - kBase) {
    case 0xA:
      // With nothing queued, the last reply is read again.
      if (!replies_.empty()) {
        last_reply_ = replies_.front();
        replies_.pop_front();
      }
      return last_reply_;
    case 0xC:
      return 0x7F;  // always ready for the next byte
    case 0xE:
      return replies_.empty() ? 0x7F : 0xFF;
    default:
      return 0xFF;
  }
}

void SoundBlaster::PortWrite(uint16_t port, uint8_t value) {
  if (port == kBase + 0x6) {
    if (value & 1) {
      in_reset_ = true;
    } else if (in_reset_) {
      in_reset_ = false;
      // Replaces unread replies, so AAh is the next byte read.
      replies_.assign(1, 0xAA);
      command_ = 0;
      data_needed_ = 0;
      speaker_on_ = false;
      level_ = 0x80;
      Output();
    }
    return;
  }
  if (port == kBase + 0xC && !in_reset_) Command(value);
}

void SoundBlaster::Command(uint8_t value) {
  // Tested before decoding, so 10h sent as data is not taken for a command.
  if (data_needed_ > 0) {
    --data_needed_;
    switch (command_) {
      case 0x10:
        level_ = value;
        Output();
        break;
      case 0xE0:
        replies_.push_back(uint8_t(~value));
        break;
      default:
        break;
    }
    return;
  }
  command_ = value;
  switch (value) {
    case 0x10:  // direct 8-bit output
    case 0x40:  // time constant
    case 0xE0:  // identification
      data_needed_ = 1;
      break;
    // Both bytes must be swallowed, or a length byte of D1h would switch the speaker on.
    case 0x14:  // 8-bit DMA output, 2-bit ADPCM, DMA input: a length word follows
    case 0x16:
    case 0x17:
    case 0x24:
    case 0x48:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
      data_needed_ = 2;
      break;
    case 0x20:
      replies_.push_back(0x80);  // a silent input
      break;
    case 0xD1:
      speaker_on_ = true;
      Output();
      break;
    case 0xD3:
      speaker_on_ = false;
      Output();
      break;
    case 0xD8:
      replies_.push_back(speaker_on_ ? 0xFF : 0x00);
      break;
    case 0xE1:
      replies_.push_back(0x02);
      replies_.push_back(0x01);
      break;
    default:
      break;
  }
}

}  // namespace platform
