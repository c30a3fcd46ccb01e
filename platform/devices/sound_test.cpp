// Tests of the sound devices and the audio sink: what each device's port writes become as
// recorded samples, in virtual time.
#include "platform/devices/sound.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/devices/audio_sink.h"
#include "platform/devices/pit.h"
#include "platform/machine.h"

namespace platform {
namespace {

// A timer handler at divisor 75 that writes what `body` chooses, as a player would.
struct Player75 {
  Machine& m;
  int count = 0;
  HandlerRegistration h;
  Player75(Machine& machine, std::function<void(Machine&, int)> body) : m(machine) {
    h = m.vectors().Install([this, body](Registers&) {
      body(m, count++);
      m.Out(0x20, 0x20);
    });
    m.Cli();
    m.Out(0x43, 0x34);
    m.Out(0x40, 75);
    m.Out(0x40, 0);
    m.vectors().Set(8, h.address());
    m.Sti();
  }
};

// Index of the first sample of `first_value`.
size_t FirstLockedSample(const std::vector<uint8_t>& samples, uint8_t first_value) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i] == first_value) return i;
  return samples.size();
}

TEST(AudioSink, IdleDevicesAreSilentAndTimeGivesOneSamplePer75Clocks) {
  Machine m;
  m.audio().Record(true);
  m.AdvanceTo(PitClocksToNs(75 * 15909 + 74));
  EXPECT_EQ(m.audio().recorded().size(), 15909u);
  EXPECT_EQ(m.audio().pending(), 15909u);
  for (uint8_t s : m.audio().recorded()) ASSERT_EQ(s, AudioSink::kSilence);
  std::vector<uint8_t> taken = m.audio().Take();
  EXPECT_EQ(taken.size(), 15909u);
  EXPECT_EQ(m.audio().pending(), 0u);
  EXPECT_EQ(m.audio().recorded().size(), 15909u);  // the record is kept
}

TEST(AudioSink, AnUndrainedSinkKeepsTheNewestLevels) {
  Machine m;
  m.Advance(100'000'000'000ull);  // 100 s, nobody takes
  EXPECT_LE(m.audio().pending(), AudioSink::kMaxPending);
  EXPECT_GE(m.audio().pending(), AudioSink::kMaxPending / 2);
}

TEST(Covox, EachInterruptsByteIsOneSampleOnBothPorts) {
  for (uint16_t port : {uint16_t(0x378), uint16_t(0x278)}) {
    Machine m;
    m.audio().Record(true);
    m.Advance(5'000'000);  // some silence first, at a phase the timer does not share
    Player75 player(m, [port](Machine& mm, int k) { mm.Out(port, uint8_t(10 + k % 200)); });
    m.Advance(100'000'000);
    const std::vector<uint8_t>& rec = m.audio().recorded();
    size_t first = FirstLockedSample(rec, 11);  // the period after byte 10's interrupt
    ASSERT_LT(first + 1000, rec.size()) << port;
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(rec[first + i], 10 + (i + 1) % 200) << port << " " << i;
    ASSERT_GE(first, 2u);
    EXPECT_EQ(rec[first - 1], 10);  // the rest of the period in which the timer took over
    for (size_t i = 0; i + 2 < first; ++i) ASSERT_EQ(rec[i], AudioSink::kSilence);
    EXPECT_EQ(m.covox(port == 0x378 ? 1 : 2).level(), uint8_t(10 + (player.count - 1) % 200));
  }
}

TEST(SoundBlaster, ResetSpeakerAndDirectOutput) {
  Machine m;
  m.audio().Record(true);
  m.Out(0x226, 1);
  m.Out(0x226, 0);
  EXPECT_EQ(m.In(0x22E) & 0x80, 0x80);
  EXPECT_EQ(m.In(0x22A), 0xAA);
  EXPECT_EQ(m.In(0x22E) & 0x80, 0x00);
  EXPECT_EQ(m.In(0x22C) & 0x80, 0x00);  // ready
  m.Out(0x22C, 0xE1);
  EXPECT_EQ(m.In(0x22A), 0x02);
  EXPECT_EQ(m.In(0x22A), 0x01);

  m.Out(0x22C, 0x10);
  m.Out(0x22C, 200);  // speaker still off: silent
  EXPECT_EQ(m.sound_blaster().level(), 200);
  m.Advance(1'000'000);
  EXPECT_EQ(m.audio().recorded().back(), AudioSink::kSilence);
  m.Out(0x22C, 0xD1);
  EXPECT_TRUE(m.sound_blaster().speaker_on());
  m.Advance(1'000'000);
  EXPECT_EQ(m.audio().recorded().back(), 200);
  m.Out(0x22C, 0x10);
  m.Out(0x22C, 0x10);  // a data byte of 10h is data, not a command
  m.Advance(1'000'000);
  EXPECT_EQ(m.audio().recorded().back(), 0x10);
  m.Out(0x22C, 0xD8);
  EXPECT_EQ(m.In(0x22A), 0xFF);
  m.Out(0x22C, 0xD3);
  m.Advance(1'000'000);
  EXPECT_EQ(m.audio().recorded().back(), AudioSink::kSilence);
}

TEST(SoundBlaster, WithoutACardNothingAnswers) {
  MachineProfile profile;
  profile.sound_blaster = false;
  Machine m(profile);
  m.audio().Record(true);
  m.Out(0x226, 1);
  m.Out(0x226, 0);
  EXPECT_EQ(m.In(0x22A), 0xFF);
  EXPECT_EQ(m.In(0x22C), 0xFF);  // busy for ever
  EXPECT_EQ(m.In(0x22E), 0xFF);
  m.Out(0x22C, 0xD1);
  m.Out(0x22C, 0x10);
  m.Out(0x22C, 0);
  m.Advance(1'000'000);
  EXPECT_FALSE(m.sound_blaster().present());
  for (uint8_t s : m.audio().recorded()) ASSERT_EQ(s, AudioSink::kSilence);
}

TEST(PcSpeaker, PulseWidthPerPeriodBecomesALevel) {
  struct Case {
    uint8_t count;
    uint8_t sample;  // 128 + the high part of the period at full level, rounded
  };
  for (Case c : {Case{32, 128 + (43 * 127 + 37) / 75}, Case{1, 128 + (74 * 127 + 37) / 75},
                 Case{64, 128 + (11 * 127 + 37) / 75}, Case{75, 128}}) {
    Machine m;
    m.audio().Record(true);
    m.Out(0x43, 0x90);
    m.Out(0x61, m.In(0x61) | 0x03);
    Player75 player(m, [&](Machine& mm, int) { mm.Out(0x42, c.count); });
    m.Advance(10'000'000);
    const std::vector<uint8_t>& rec = m.audio().recorded();
    for (size_t i = rec.size() - 100; i < rec.size(); ++i) ASSERT_EQ(rec[i], c.sample) << int(c.count);
    EXPECT_FALSE(m.speaker().sounding());  // pulses are no tone
  }
}

TEST(PcSpeaker, BeepIsASquareWaveWhileGateAndDataAreOn) {
  Machine m;
  m.audio().Record(true);
  m.Out(0x43, 0xB6);
  m.Out(0x42, 2386 & 0xFF);
  m.Out(0x42, 2386 >> 8);
  EXPECT_FALSE(m.speaker().sounding());
  m.Out(0x61, m.In(0x61) | 0x03);
  EXPECT_TRUE(m.speaker().gate_on());
  EXPECT_TRUE(m.speaker().sounding());
  EXPECT_NEAR(m.speaker().tone_hz(), 500.0, 0.1);
  EXPECT_EQ(m.In(0x61) & 0x20, 0x20);  // counter 2's output, first half of the wave
  size_t start = m.audio().recorded().size();
  m.Advance(1'000'000'000);
  const std::vector<uint8_t>& rec = m.audio().recorded();
  int rises = 0;
  uint8_t lo = 255, hi = 0;
  for (size_t i = start + 1; i < rec.size(); ++i) {
    if (rec[i - 1] < 192 && rec[i] >= 192) ++rises;
    lo = std::min(lo, rec[i]);
    hi = std::max(hi, rec[i]);
  }
  EXPECT_NEAR(rises, 500, 1);
  EXPECT_EQ(lo, 128);
  EXPECT_EQ(hi, 255);
  m.Out(0x61, m.In(0x61) & 0xFC);
  EXPECT_FALSE(m.speaker().sounding());
  m.Advance(1'000'000);
  EXPECT_EQ(m.audio().recorded().back(), AudioSink::kSilence);
}

}  // namespace
}  // namespace platform
