// Sequencer: advances the song through its orders, patterns and rows in five shares per tick,
// reads the note cells into the channels and applies the effects.
#include <algorithm>

#include "reader/music/music_player.h"
#include "reader/music/tables.h"

namespace reader {

namespace {

constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kMaxSpeed = 31;
constexpr uint16_t kStepDividend = 57600;  // step = 57600 / period

}  // namespace

void MusicPlayer::ResetSequencer() {
  sequencer = SequencerState{};
  tickCountdown = 4;
}

void MusicPlayer::SequencerShare(uint8_t share) {
  SequencerState& s = sequencer;
  switch (share) {
    case 4:
      EffectsShare();
      break;
    case 3:
      if (s.rowTick == 1) {
        RowStart();
        ReadCell(3);
      }
      break;
    case 2:
    case 1:
      if (s.rowTick == 1) ReadCell(share);
      break;
    case 0:
      tickCountdown = kTickInterrupts;
      if (s.rowTick == 1) {
        ReadCell(0);
        s.rowOffset = uint16_t(s.rowOffset + kRowBytes);
        if (s.effectZeroCount != 0) {
          s.arpInterval = s.arpCountdown = s.speed < 3 ? s.speed : uint8_t(s.speed / 3);
          s.arpMask = 0xF0;
        }
      }
      if (--s.rowTick == 0) s.rowTick = s.speed;
      break;
    default:
      break;
  }
}

void MusicPlayer::EffectsShare() {
  SequencerState& s = sequencer;
  for (Channel& c : channels) {
    uint8_t v = uint8_t(c.volume - c.slide);
    if (v > kMaxVolume) v = (c.slide & 0x80) ? kMaxVolume : 0;
    c.volume = v;
  }
  if (--s.arpCountdown == 0) {
    s.arpCountdown = s.arpInterval;
    for (Channel& c : channels)
      if (c.arpeggio != 0) ArpeggioStep(c);
    s.arpMask = uint8_t(~s.arpMask);
  }
}

// A new row; at the end of a pattern (or after a break or jump) the next order position's
// pattern. Past the song's last position, or past the order list, the song starts again
// at position 0: the music loops and nothing is read beyond the order list.
void MusicPlayer::RowStart() {
  SequencerState& s = sequencer;
  --s.rowsLeft;
  if ((s.breakMask & s.rowsLeft) == 0) {
    if (--song.ordersLeft == 0) s.songEnded = 0xFF;
    s.rowsLeft = 64;
    s.breakMask = 0xFF;
    size_t positions = std::min<size_t>(song.songLength(), kOrderPositions);
    if (s.orderPosition >= positions) s.orderPosition = 0;
    s.rowOffset = uint16_t(song.OrderList(s.orderPosition) * kPatternBytes);
    ++s.orderPosition;
  }
  for (Channel& c : channels) c.slide = 0;
  s.arpCountdown = 0;
  s.effectZeroCount = 0;
}

void MusicPlayer::ReadCell(int channel) {
  SequencerState& s = sequencer;
  Channel& c = channels[size_t(channel)];
  std::array<uint8_t, 4> cell{};  // a cell outside PatternBlock (no module) reads as empty
  size_t at = size_t(s.rowOffset) + size_t(channel) * 4;
  if (at + cell.size() <= song.patterns.size())
    std::copy_n(song.patterns.begin() + long(at), cell.size(), cell.begin());

  uint8_t instrument = uint8_t((cell[0] & 0xF0) | (cell[2] >> 4));
  uint16_t period = uint16_t(((cell[0] << 8) | cell[1]) & 0x0FFF);
  uint8_t effect = cell[2] & 0x0F;
  uint8_t x = cell[3];

  if (instrument != 0) {
    // Instrument 31 (whose header the player does not use) and numbers beyond have no slot:
    // they play as an empty instrument does, silently.
    Instrument ins = instrument <= kInstrumentCount ? song.InstrumentTable[instrument - 1u] : Instrument{};
    c.data = ins.length != 0 ? ins.data : std::span<const uint8_t>{};
    c.end = ins.length;
    c.loopStart = ins.loopStart;
    c.loopLength = ins.loopLength;
    c.volume = ins.volume;
    c.position = 0;
  }
  if (period != 0) {
    c.step = uint16_t(kStepDividend / period);
    c.fraction = 0;
  }
  switch (effect) {
    case 0x0:
      c.arpeggio = x;
      ++s.effectZeroCount;
      break;
    case 0xA:  // volume slide: 0y down by y, h0 up by h + 1 (the complement of h)
      c.slide = x <= 0x0F ? x : uint8_t(~(x >> 4));
      break;
    case 0xB:  // position jump
      s.orderPosition = x;
      s.breakMask = 0;
      break;
    case 0xC:  // set volume, no limit until the next effects share
      c.volume = x;
      break;
    case 0xD:  // pattern break; the next pattern starts at its first row
      s.breakMask = 0;
      break;
    case 0xF:
      s.speed = x > kMaxSpeed ? kMaxSpeed : x;
      break;
    default:
      break;
  }
}

// Up by the parameter's next nibble from the table note nearest above the present step.
// Steps above the table's last and nibbles reaching past it stay on its last entry.
void MusicPlayer::ArpeggioStep(Channel& c) {
  size_t i = 0;
  while (i < StepTable.size() && c.step > StepTable[i]) ++i;
  uint8_t n = uint8_t(c.arpeggio & sequencer.arpMask);
  if (sequencer.arpMask == 0xF0) n = uint8_t(n >> 4);
  c.step = StepTable[std::min(i + n, StepTable.size() - 1)];
}

}  // namespace reader
