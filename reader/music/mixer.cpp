// Mixer: the timer interrupt handler that mixes the four channels into one byte per call.
#include "platform/machine.h"
#include "reader/music/music_player.h"
#include "reader/music/tables.h"

namespace reader {

// Past its end a sample without loop falls silent where it stands; a looped one goes back
// to its loop. A loop reaching beyond the sample ends at the sample's end, and one that
// starts beyond it cannot play: the channel falls silent.
void MusicPlayer::EndOfSample(Channel& c) {
  if (c.loopLength == 2) {
    c.data = {};
    return;
  }
  size_t size = c.data.size();
  if (c.loopStart >= size) {
    c.data = {};
    return;
  }
  c.end = uint16_t(std::min<size_t>(size_t(c.loopStart) + c.loopLength, size));
  c.position = c.loopStart;  // any overshoot is dropped
}

inline void MusicPlayer::Mix(Channel& c, uint16_t& sum) {
  if (c.position >= c.data.size()) {  // cannot happen with the rules above; never read past
    c.data = {};
    return;
  }
  int8_t s = int8_t(c.data[c.position]);
  sum = uint16_t(sum + uint16_t(int16_t(s * int8_t(c.volume))));
  unsigned fraction = unsigned(c.fraction) + (c.step & 0xFFu);
  c.fraction = uint8_t(fraction);
  c.position = uint16_t(c.position + (c.step >> 8) + (fraction >> 8));
  if (c.position >= c.end) EndOfSample(c);
}

void MusicPlayer::MixerInterrupt(platform::Registers&) {
  platform::Machine& m = machine_;
  const uint16_t port = outputPort;
  if (port == kDspWritePort) m.Out(kDspWritePort, 0x10);  // direct output; its byte follows
  // On the PC the handler enables interrupts here; the machine delivers none inside a
  // handler, and the interrupt controller holds them until the end of interrupt anyway.
  uint16_t sum = 0;
  for (Channel& c : channels)
    if (!c.data.empty()) Mix(c, sum);
  uint8_t out = OutputTable[sum >> 8];
  if (port == kDspWritePort) {
    for (int i = 0; i < kDspWaitReads && (m.In(kDspWritePort) & 0x80); ++i) {
    }
  }
  m.Out(port, out);
  --tickCountdown;
  if (tickCountdown <= 4) SequencerShare(uint8_t(tickCountdown));
  m.Out(0x20, 0x20);  // end of interrupt; the previous timer handler is never called
}

}  // namespace reader
