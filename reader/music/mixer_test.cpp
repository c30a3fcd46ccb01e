// Tests of the mixer and the sound output: the bytes each interrupt writes, sample ends and
// loops, the output table, the port sequences of start, stop and the Sound Blaster reset,
// and the keyboard handler.
#include <gtest/gtest.h>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/system_bios.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/sound.h"
#include "reader/music/music_test_support.h"
#include "reader/music/tables.h"

namespace reader {
namespace {

using platform::PortBus;
using testing::MusicRig;

// Sample bytes held by the test: the mixer reads them through the channel's reference.
struct Sample {
  std::vector<uint8_t> bytes;
  Sample(size_t n, int8_t value) : bytes(n, uint8_t(value)) {}
  // The default loop length of 2 is the value EndOfSample takes as no loop. The step is 8.8 fixed
  // point: 0x100 moves one byte per interrupt, 0x0180 one and a half. The channel refers to this
  // sample's bytes, so the sample has to live as long as the channel plays.
  Channel Play(uint16_t step, uint8_t volume, uint16_t loopStart = 0, uint16_t loopLength = 2) const {
    Channel c;
    c.data = bytes;
    // The end is a 16-bit position, so a sample here has at most 65535 bytes; 65536 would give an
    // end of 0. With a loop the end is still the whole sample at first, because the loop's own end
    // is set only when the first pass is over.
    c.end = uint16_t(bytes.size());
    c.loopStart = loopStart;
    c.loopLength = loopLength;
    c.volume = volume;
    c.step = step;
    return c;
  }
};

TEST(MixerInterrupt, WithNothingPlayingEveryInterruptWritesSilence) {
  MusicRig rig;
  rig.Start(0x378);
  rig.machine.ports().RecordWrites(true);
  rig.RunInterrupts(1000);
  std::vector<uint8_t> out = rig.WritesTo(0x378);
  ASSERT_EQ(out.size(), 1000u);
  // With every channel empty the sum stays 0, and entry 0 of the output table is 32, the resting
  // level rather than a zero byte.
  for (uint8_t b : out) ASSERT_EQ(b, 32);
  EXPECT_EQ(rig.WritesTo(0x20).size(), 1000u);  // one end of interrupt each
}

// At one byte per interrupt, interrupt i plays byte i. The thousandth moves the position to 1000,
// which equals the end, so EndOfSample empties the channel and interrupt 1000, counted from 0, is
// the first silent one.
TEST(MixerInterrupt, ASampleWithoutLoopFallsSilentAfterItsLength) {
  MusicRig rig;
  Sample s(1000, 64);
  rig.Start(0x378);
  rig.player.channels[0] = s.Play(0x100, 64);
  rig.machine.ports().RecordWrites(true);
  rig.RunInterrupts(1100);
  std::vector<uint8_t> out = rig.WritesTo(0x378);
  // A constant sample of 64 at volume 64 gives the sum 4096, whose high byte picks entry 16.
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(out[i], OutputTable[64 * 64 >> 8]) << i;
  for (size_t i = 1000; i < 1100; ++i) ASSERT_EQ(out[i], 32) << i;
  EXPECT_TRUE(rig.player.channels[0].data.empty());
  EXPECT_EQ(rig.player.channels[0].position, 1000);  // it keeps its position
}

// Positions of channel 1 as each interrupt finds them.
std::vector<uint16_t> Positions(MusicRig& rig, const Channel& c, int interrupts) {
  std::vector<uint16_t> seen;
  rig.Start(0x378);
  // The channel is set after the start, because starting the player silences the channels.
  rig.player.channels[0] = c;
  // The position left by one interrupt is the one the next finds. The start position is therefore
  // put in front, and the last recorded value, which no counted interrupt plays, is dropped at the
  // end: one entry per interrupt.
  rig.afterInterrupt = [&] { seen.push_back(rig.player.channels[0].position); };
  seen.push_back(c.position);
  rig.RunInterrupts(interrupts);
  seen.pop_back();
  return seen;
}

// The first pass runs through all 1000 bytes, past the loop's end at 600. Only then does the
// position go back to 200, and from there on it turns through 200 to 599, so entries 1000 and 1400
// are both 200.
TEST(MixerInterrupt, ALoopPlaysItsPartOverAndOver) {
  MusicRig rig;
  Sample s(1000, 1);
  std::vector<uint16_t> seen = Positions(rig, s.Play(0x100, 64, 200, 400), 2000);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
  for (size_t i = 1000; i < 2000; ++i) ASSERT_EQ(seen[i], 200 + (i - 1000) % 400) << i;
}

TEST(MixerInterrupt, LoopsBeyondTheSampleStopAtItsEnd) {
  struct Case {
    uint16_t loopStart, loopLength;
    bool silent;           // the loop cannot play at all
    uint16_t wrapFrom, wrapTo;  // else: positions run wrapTo..wrapFrom-1 after the end
  };
  // 600 + 1000 is cut to the sample's end at 1000, leaving a cycle of 400 bytes. 999 + 4 is cut to
  // a single byte, so the position stays at 999. A start of 1000 is already one past the last byte
  // and silences the channel, as does 65534.
  for (Case c : {Case{600, 1000, false, 1000, 600}, Case{999, 4, false, 1000, 999},
                 Case{1000, 100, true, 0, 0}, Case{65534, 65534, true, 0, 0}}) {
    MusicRig rig;
    Sample s(1000, 1);
    // 3000 interrupts cover the first pass of 1000 and then 2000 positions inside the loop, five
    // turns of the longer cycle.
    std::vector<uint16_t> seen = Positions(rig, s.Play(0x100, 64, c.loopStart, c.loopLength), 3000);
    if (c.silent) {
      EXPECT_TRUE(rig.player.channels[0].data.empty()) << c.loopStart;
      continue;
    }
    ASSERT_FALSE(rig.player.channels[0].data.empty());
    for (size_t i = 1000; i < 3000; ++i) {
      uint16_t cycle = uint16_t(c.wrapFrom - c.wrapTo);
      ASSERT_EQ(seen[i], c.wrapTo + (i - 1000) % cycle) << c.loopStart << " " << i;
    }
  }
}

// The fraction goes 0, 80h, 0, 80h: every second step it overflows its byte and the carry adds one
// more to the position, so the moves alternate between 1 and 2 bytes.
TEST(MixerInterrupt, FractionalStepsCarryIntoThePosition) {
  MusicRig rig;
  Sample s(60000, 1);
  std::vector<uint16_t> seen = Positions(rig, s.Play(0x0180, 64), 9);  // 1.5 a byte
  EXPECT_EQ(seen, (std::vector<uint16_t>{0, 1, 3, 4, 6, 7, 9, 10, 12}));
}

// The sum is kept in 16 bits and its high byte is the index, so sums from 0 up use entries 0 to
// 127 and negative ones entries 255 down to 128. A sum too large for 16 bits wraps instead of
// being clipped.
TEST(MixerInterrupt, OutputTableMapsTheHighByteOfTheSum) {
  struct Case {
    std::vector<std::pair<int8_t, uint8_t>> channels;  // sample byte, volume
    uint8_t out;
  };
  const Case cases[] = {
      {{{0, 64}}, 32},                           // zero sum
      {{{4, 64}}, 31},                           // 256: index 1
      {{{127, 64}}, 11},                         // 8128: index 31
      {{{-1, 1}}, 33},                           // -1: index 255
      {{{-128, 64}}, 54},                        // -8192: index 224
      {{{100, 64}, {100, 64}, {100, 64}, {27, 64}}, 5},        // 20928: index 81
      {{{127, 127}, {127, 127}, {127, 127}, {127, 127}}, 36},  // 64516 wraps: index 252
      {{{-128, 64}, {-128, 64}, {-128, 64}, {-128, 64}}, 64},  // -32768: index 128
      {{{10, 200}}, OutputTable[uint16_t(10 * -56) >> 8]},     // a volume above 127 is negative
  };
  for (const Case& c : cases) {
    MusicRig rig;
    std::vector<Sample> samples;
    // Each sample is one value repeated, so a single interrupt shows the whole result. All are
    // built before the first is played, since the channels refer to their bytes.
    for (auto [value, volume] : c.channels) samples.emplace_back(100, value);
    rig.Start(0x378);
    for (size_t i = 0; i < c.channels.size(); ++i)
      rig.player.channels[i] = samples[i].Play(0x100, c.channels[i].second);
    rig.machine.ports().RecordWrites(true);
    rig.RunInterrupts(1);
    int sum = 0;
    // This sum is not wrapped and serves only the failure message. The volume is taken as signed,
    // as Mix does: 200 counts as -56.
    for (auto [value, volume] : c.channels) sum += value * int8_t(volume);
    EXPECT_EQ(rig.WritesTo(0x378), std::vector<uint8_t>{c.out}) << sum;
  }
}

using Writes = std::vector<PortBus::Write>;

// Timer channel 0 gets the divisor 75 (4Bh, low byte first), about 15909 interrupts a second from
// the 1193182 Hz clock. Channel 2 is then set to take one byte per count, and bits 0 and 1 of port
// 61h open its gate and connect the speaker.
TEST(StartPlayer, ProgramsTheTimerAndSpeakerAndInstallsBothHandlers) {
  MusicRig rig;
  platform::Machine& m = rig.machine;
  // A recognisable mask is set before the start, so that the stop can be seen to bring back this
  // very value.
  m.ports().Out(0x21, 0xB8);
  platform::FarPtr bios8 = m.vectors().Get(8), bios9 = m.vectors().Get(9);
  m.ports().RecordWrites(true);
  rig.player.StartPlayer();
  Writes w = m.ports().recorded();
  // Exactly five writes also means that starting leaves the interrupt mask alone.
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(Writes(w.begin(), w.begin() + 4),
            (Writes{{0x43, 0x34}, {0x40, 0x4B}, {0x40, 0x00}, {0x43, 0x90}}));
  EXPECT_EQ(w[4].port, 0x61);
  EXPECT_EQ(w[4].value & 0x03, 0x03);
  EXPECT_NE(m.vectors().Get(8), bios8);
  EXPECT_NE(m.vectors().Get(9), bios9);
  EXPECT_EQ(m.pic().mask(), 0xB8);
  EXPECT_EQ(m.pit().timer_divisor(), 75u);
  EXPECT_TRUE(m.speaker().gate_on());
  EXPECT_TRUE(rig.player.running());

  m.ports().recorded().clear();
  m.ports().Out(0x21, 0x00);  // whatever happens to the mask meanwhile, the saved one returns
  // Drops the test's own write to the mask, so the first write recorded next comes from
  // StopPlayer.
  m.ports().recorded().clear();
  rig.player.StopPlayer();
  w = m.ports().recorded();
  ASSERT_GE(w.size(), 8u);  // a timer interrupt falling due at the end goes to the BIOS
  // A divisor of 0 counts as 65536, the BIOS rate. Channel 2 goes back to two-byte counts as a
  // square wave and gets 0533h.
  EXPECT_EQ(Writes(w.begin(), w.begin() + 7), (Writes{{0x21, 0xB8},
                                                      {0x43, 0x34},
                                                      {0x40, 0x00},
                                                      {0x40, 0x00},
                                                      {0x43, 0xB6},
                                                      {0x42, 0x33},
                                                      {0x42, 0x05}}));
  EXPECT_EQ(w[7].port, 0x61);
  EXPECT_EQ(w[7].value & 0x03, 0x00);
  for (size_t i = 8; i < w.size(); ++i) EXPECT_EQ(w[i], (PortBus::Write{0x20, 0x20}));
  EXPECT_EQ(m.vectors().Get(8), bios8);
  EXPECT_EQ(m.vectors().Get(9), bios9);
  EXPECT_EQ(m.pit().timer_divisor(), 65536u);
  EXPECT_FALSE(m.speaker().gate_on());
  EXPECT_FALSE(rig.player.running());
}

TEST(StartPlayer, SilencesTheChannelsAndTheSongGoesOnWhereItStood) {
  MusicRig rig;
  Sample s(1000, 50);
  rig.Start(0x378);
  rig.RunInterrupts(700);
  SequencerState before = rig.player.sequencer;
  uint16_t countdown = rig.player.tickCountdown;
  // The channel gets its sample just before the stop, so finding it empty later shows that the
  // restart cleared it. The song's place and the countdown must survive the same two calls.
  rig.player.channels[1] = s.Play(0x100, 64);
  rig.player.StopPlayer();
  rig.player.StartPlayer();
  EXPECT_TRUE(rig.player.channels[1].data.empty());
  EXPECT_EQ(rig.player.sequencer.rowOffset, before.rowOffset);
  EXPECT_EQ(rig.player.tickCountdown, countdown);
}

TEST(StopPlayer, TheBiosTickRunsAgainAt18HzAfterwards) {
  MusicRig rig;
  rig.Start(0x378);
  rig.machine.Advance(1'000'000'000);
  EXPECT_NEAR(rig.interrupts, 15909, 2);
  // The count is read before the stop, as the mixer never calls the previous timer handler. Ten
  // seconds at about 18.2 ticks a second then give 182.
  uint32_t ticks = rig.machine.memory().Read32(0x46C);
  rig.player.StopPlayer();
  rig.machine.Advance(10'000'000'000ull);
  EXPECT_NEAR(int(rig.machine.memory().Read32(0x46C) - ticks), 182, 1);
  EXPECT_NEAR(rig.interrupts, 15909, 2);  // the mixer is not called any more
}

TEST(StartPlayer, APlayerEndedWhileRunningGivesTheTimerBack) {
  platform::Machine m;
  common::Library library(m);
  platform::FarPtr bios8 = m.vectors().Get(8);
  {
    // The inner scope ends the player without a call to StopPlayer: its destruction alone has to
    // restore the vector and the timer rate.
    MusicPlayer player(m, library);
    player.StartPlayer();
    m.Advance(10'000'000);
  }
  EXPECT_EQ(m.vectors().Get(8), bios8);
  EXPECT_EQ(m.pit().timer_divisor(), 65536u);
  uint32_t ticks = m.system_bios().ticks();
  m.Advance(1'000'000'000);
  EXPECT_NEAR(int(m.system_bios().ticks() - ticks), 18, 1);
}

TEST(InitSoundBlaster, ResetsTheDspAndSwitchesItsSpeakerOn) {
  for (bool card : {true, false}) {
    platform::MachineProfile profile;
    profile.sound_blaster = card;
    MusicRig rig(profile);
    rig.machine.ports().RecordWrites(true);
    rig.player.InitSoundBlaster();
    // The writes are the same with and without a card: reset on, reset off, then the command that
    // switches the speaker on.
    EXPECT_EQ(rig.machine.ports().recorded(), (Writes{{0x226, 1}, {0x226, 0}, {0x22C, 0xD1}}));
    EXPECT_EQ(rig.machine.sound_blaster().speaker_on(), card);
    // Without a card the wait for AAh gives up after its 100 reads.
    EXPECT_EQ(rig.machine.now_ns(), (card ? 4u : 103u) * platform::Machine::kPortAccessNs);
  }
}

TEST(MixerInterrupt, TheSoundBlasterGetsTheDirectOutputCommandBeforeEachByte) {
  for (bool card : {true, false}) {
    platform::MachineProfile profile;
    profile.sound_blaster = card;
    MusicRig rig(profile);
    Sample s(5000, -100);
    rig.player.InitSoundBlaster();
    rig.Start(0x22C);
    rig.player.channels[0] = s.Play(0x100, 64);
    rig.machine.ports().RecordWrites(true);
    rig.RunInterrupts(200);
    Writes w = rig.machine.ports().recorded();
    // Three writes for each of 200 interrupts: command, byte, end of interrupt. The 5000-byte
    // sample does not end within them, so the byte is the same throughout: -6400 wraps to 59136,
    // entry 231.
    ASSERT_EQ(w.size(), 600u);  // the wait for a missing card's busy bit ends by itself
    uint8_t out = OutputTable[uint16_t(-100 * 64) >> 8];
    for (size_t i = 0; i < w.size(); i += 3) {
      ASSERT_EQ(w[i], (PortBus::Write{0x22C, 0x10})) << i;
      ASSERT_EQ(w[i + 1], (PortBus::Write{0x22C, out})) << i;
      ASSERT_EQ(w[i + 2], (PortBus::Write{0x20, 0x20})) << i;
    }
    if (card) {
      EXPECT_EQ(rig.machine.sound_blaster().level(), out);
    }
  }
}

TEST(KeyboardInterrupt, DiscardsEveryKeyWhileTheMusicPlays) {
  MusicRig rig;
  platform::Machine& m = rig.machine;
  rig.Start(0x378);
  m.ports().RecordWrites(true);
  m.keyboard().HostKey(0x1E, 'a');  // make and break: two interrupts
  Writes keyboard;
  for (const PortBus::Write& w : m.ports().recorded())
    if (w.port == 0x64 || w.port == 0x20) keyboard.push_back(w);
  // For each of the two interrupts the handler disables the keyboard, enables it again and ends
  // the interrupt.
  EXPECT_EQ(keyboard, (Writes{{0x64, 0xAD}, {0x64, 0xAE}, {0x20, 0x20}, {0x64, 0xAD}, {0x64, 0xAE},
                              {0x20, 0x20}}));
  EXPECT_FALSE(m.keyboard().output_full());
  EXPECT_EQ(m.keyboard().queued(), 0u);
  EXPECT_TRUE(m.keyboard().enabled());
  EXPECT_EQ(m.pic().in_service(), 0);
  platform::Registers r;
  // Function 01h of interrupt 16h looks for a waiting key without removing it; the zero flag set
  // means there is none.
  r.set_ah(0x01);
  m.Int(0x16, r);
  EXPECT_TRUE(r.zero);  // nothing reached the BIOS key buffer

  rig.player.StopPlayer();
  m.keyboard().HostKey(0x1E, 'a');  // the BIOS has its keyboard again
  // AH is set again because the call returns its result in the same registers.
  r.set_ah(0x01);
  m.Int(0x16, r);
  EXPECT_FALSE(r.zero);
}

TEST(KeyboardInterrupt, AHungControllerDoesNotHangTheHandler) {
  MusicRig rig;
  platform::Machine& m = rig.machine;
  rig.Start(0x378);
  // The controller is jammed before the key arrives, so the key's interrupt already meets it hung,
  // and the handler's waits have to end by themselves.
  m.keyboard().Jam(true);
  m.keyboard().HostKey(0x1E, 'a');
  EXPECT_EQ(m.pic().in_service(), 0);  // the handler ended its interrupt
  rig.RunInterrupts(10);                // and the music goes on
  EXPECT_EQ(rig.interrupts, 10);
}

}  // namespace
}  // namespace reader
