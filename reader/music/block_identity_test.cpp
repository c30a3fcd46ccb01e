// The mixer's block form against the handler called at every interrupt: two machines play
// the same module, one with timer blocks and one without, and after every stretch of time
// the sound, the channels, the sequencer, the devices and the machine's clocks agree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/library.h"
#include "platform/devices/audio_sink.h"
#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/devices/sound.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/music/music_player.h"
#include "tools/lib/module_fixtures.h"

namespace reader {
namespace {

struct Player {
  platform::TempFolder folder;
  platform::Machine machine;
  common::Library library{machine};
  MusicPlayer player{machine, library};

  Player(bool blocks, const platform::MachineProfile& profile) : machine(profile) {
    machine.EnableTimerBlocks(blocks);
    machine.dos().Mount('C', {folder.path()});
    machine.audio().Record(true);
  }
  void Load(const tools::ModuleDescription& module, const std::string& name) {
    folder.Write(name, tools::BuildModule(module));
    player.LoadModule(name);
  }
};

struct Case {
  std::string what;
  std::vector<tools::ModuleDescription> tunes;  // the first plays; the others are switched to
  uint16_t port = 0x378;
  bool initSoundBlaster = false;
  bool soundBlaster = true;  // present
  int otherCovox = -1;       // a byte written to LPT2's Covox before the start, if any
};

// A module of one pattern from the rows given (channel cells as the trackers write them).
tools::ModuleDescription Tune(std::vector<tools::ModuleSample> samples,
                              std::vector<std::pair<int, std::string>> rows,
                              std::vector<uint8_t> orders = {0}, int patterns = 1) {
  tools::ModuleDescription m;
  m.samples = std::move(samples);
  m.orders = std::move(orders);
  m.patterns.resize(size_t(patterns));
  for (auto& [row, text] : rows) m.patterns[size_t(row / 64)].Set(row % 64, text);
  return m;
}

std::vector<int8_t> Ramp(size_t n, int slope = 3) {
  std::vector<int8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int8_t(int(i) * slope - 100);
  return v;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Loops of 4 to 32 bytes (2 bytes is no loop), at low and high notes.
  std::vector<tools::ModuleSample> loops = {
      tools::SampleOf(Ramp(40, 7), 2, 2),  tools::SampleOf(Ramp(60, 5), 10, 3),
      tools::SampleOf(Ramp(80, 9), 20, 8), tools::SampleOf(Ramp(100, 11), 30, 16)};
  cases.push_back({"loops of 4 to 32 bytes", {Tune(loops, {
      {0, "C-1 01 F03 | G-3 02 000 | C-2 03 000 | B-3 04 000"},
      {4, "B-3 02 000 | C-1 01 000 | #040 04 000 | #071 03 000"},
      {9, "#050 03 000 | #1AC 04 000 | E-2 01 000 | A-1 02 000"}})}});
  // One-shot samples ending inside blocks, and one of 65 534 bytes whose position wraps
  // at 16 bits at more than two bytes a step.
  cases.push_back({"sample ends inside blocks and a 16-bit wrap", {Tune(
      {tools::SampleOf(Ramp(301)), tools::SampleOf(Ramp(65534, 1), 0, 1),
       tools::SampleOf(Ramp(2000, 13))}, {
      {0, "#040 02 F04 | C-3 01 000 | B-3 03 000"},
      {8, "--- .. ... | #038 01 000 | C-1 03 000"},
      {20, "#02F 02 000 | G-2 01 000 | #071 03 000"}})}});
  // Volumes above 127 until the next effects share, slides, arpeggios.
  cases.push_back({"volumes above 127, slides and arpeggios", {Tune(loops, {
      {0, "C-2 01 CC8 | E-2 02 CFF | G-2 03 A0F | C-3 04 037"},
      {1, "--- .. ... | --- .. ... | --- .. AF0 | --- .. 047"},
      {3, "D-2 02 C90 | --- .. 000 | A-2 01 081 | --- .. A02"}})}});
  // A position jump and a pattern break: the sequencer moves on exactly at its share.
  cases.push_back({"position jump and pattern break", {Tune(loops, {
      {0, "C-2 01 F02 | E-2 02 000"},
      {2, "G-2 03 B02"},
      {64, "C-3 04 D00 | #0A0 01 000"},
      {128, "A-1 02 000 | --- .. B00"}}, {0, 1, 2}, 3)}});
  // The reader switching tunes: the player stopped, the module replaced, started again.
  cases.push_back({"a tune switch", {Tune(loops, {{0, "C-2 01 F03 | E-2 02 000 | G-2 03 000"}}),
                                     Tune({tools::SampleOf(Ramp(500, 2), 0, 100)},
                                          {{0, "B-3 01 F01 | C-1 01 000"}})}});
  // Steps either side of the vector paths' limits (57600 / period: 548 at 69h, 523 at 6Eh,
  // 518 at 6Fh, 514 at 70h, 553 at 68h) and a channel that does not move (step 0), over
  // one-shot ends, a loop inside its data and a loop ending at 65 534.
  cases.push_back({"steps around two bytes a step, and none", {Tune(
      {tools::SampleOf(Ramp(3001, 1)), tools::SampleOf(Ramp(700, 3), 50, 100),
       tools::SampleOf(Ramp(65534, 1), 16000, 16767)}, {
      {0, "--- 01 000 | #068 02 000 | #069 03 000 | #06E 01 000"},
      {6, "#06F 03 000 | #070 01 000 | #068 03 000 | #06E 02 000"},
      {12, "#069 02 000 | #06F 02 000 | #070 03 000 | #1AC 01 000"}})}});
  // Short loops clipped at the sample's end, of no bytes, and near 64 KiB (one that a step
  // could wrap past 16 bits, one just clear of it), at steps of one byte and more: notes
  // without an instrument change the step where the channel stands.
  cases.push_back({"short loops clipped, empty and near 64 KiB", {Tune(
      {tools::SampleOf(Ramp(60, 5), 25, 20), tools::SampleOf(Ramp(30, 3), 5, 0),
       tools::SampleOf(Ramp(65534, 1), 32630, 4), tools::SampleOf(Ramp(65534, 1), 32760, 6)}, {
      {0, "C-1 01 F04 | C-3 02 000 | #040 03 000 | #01C 04 000"},
      {16, "B-3 01 000 | #040 02 000 | C-3 .. 000 | C-3 .. 000"},
      {24, "#040 01 000 | C-1 02 000 | B-3 .. 000 | G-2 .. 000"},
      {32, "C-3 .. 000 | --- .. ... | C-1 .. 000 | C-1 .. 000"}})}});
  for (uint16_t port : {uint16_t(0x278), uint16_t(0x22C)})
    cases.push_back({"the same tune through port " + std::to_string(port), cases[0].tunes, port,
                     true});
  cases.push_back({"the Sound Blaster with its speaker off", cases[2].tunes, 0x22C, false});
  cases.push_back({"no Sound Blaster at its port", cases[2].tunes, 0x22C, true, false});
  cases.push_back({"the PC speaker", cases[0].tunes, 0x42});
  // Another device holding a level adds to every sample, down to 0 and up to 255.
  cases.push_back({"another Covox at its lowest", cases[2].tunes, 0x378, false, true, 0x00});
  cases.push_back({"another Covox at its highest", cases[2].tunes, 0x378, false, true, 0xFF});
  return cases;
}

void ExpectSameState(Player& a, Player& b) {
  EXPECT_EQ(a.machine.now_ns(), b.machine.now_ns());
  EXPECT_EQ(a.machine.audio().recorded(), b.machine.audio().recorded());
  EXPECT_EQ(a.machine.audio().pending(), b.machine.audio().pending());
  EXPECT_EQ(a.machine.audio().next_clock(), b.machine.audio().next_clock());
  EXPECT_EQ(a.machine.pit().next_irq_clock(), b.machine.pit().next_irq_clock());
  EXPECT_EQ(a.machine.pic().requested(), b.machine.pic().requested());
  EXPECT_EQ(a.machine.pic().in_service(), b.machine.pic().in_service());
  EXPECT_EQ(a.machine.interrupts_enabled(), b.machine.interrupts_enabled());
  for (int lpt : {1, 2}) {
    EXPECT_EQ(a.machine.covox(lpt).level(), b.machine.covox(lpt).level());
    EXPECT_EQ(a.machine.covox(lpt).written(), b.machine.covox(lpt).written());
  }
  EXPECT_EQ(a.machine.sound_blaster().level(), b.machine.sound_blaster().level());
  // A command left half done shows in what the next byte does: both take one the same way.
  const MusicPlayer &p = a.player, &q = b.player;
  EXPECT_EQ(p.tickCountdown, q.tickCountdown);
  const SequencerState &s = p.sequencer, &t = q.sequencer;
  EXPECT_EQ(std::vector<int>({s.rowTick, s.speed, s.rowsLeft, s.breakMask, s.orderPosition,
                              s.rowOffset, s.effectZeroCount, s.arpInterval, s.arpCountdown,
                              s.arpMask, s.songEnded}),
            std::vector<int>({t.rowTick, t.speed, t.rowsLeft, t.breakMask, t.orderPosition,
                              t.rowOffset, t.effectZeroCount, t.arpInterval, t.arpCountdown,
                              t.arpMask, t.songEnded}));
  for (size_t i = 0; i < p.channels.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "channel " << i + 1);
    const Channel &c = p.channels[i], &d = q.channels[i];
    EXPECT_EQ(c.data.size(), d.data.size());
    EXPECT_EQ(std::vector<int>({c.end, c.loopStart, c.loopLength, c.volume, c.position, c.step,
                                c.fraction, c.slide, c.arpeggio}),
              std::vector<int>({d.end, d.loopStart, d.loopLength, d.volume, d.position, d.step,
                                d.fraction, d.slide, d.arpeggio}));
  }
}

void PlayAsTheHandler();

std::string PathName(const ::testing::TestParamInfo<MusicPlayer::MixingPath>& path) {
  switch (path.param) {
    case MusicPlayer::MixingPath::kScalar: return "Scalar";
    case MusicPlayer::MixingPath::kAvx2: return "Avx2";
    default: return "Avx512";
  }
}

// Each way of mixing this processor has, the plain one included.
class MixerBlocks : public ::testing::TestWithParam<MusicPlayer::MixingPath> {
 protected:
  void SetUp() override {
    if (GetParam() > MusicPlayer::FastestMixing()) GTEST_SKIP() << "not on this processor";
    MusicPlayer::LimitMixing(GetParam());
  }
  void TearDown() override { MusicPlayer::LimitMixing(MusicPlayer::MixingPath::kAvx512); }
};

TEST_P(MixerBlocks, PlayAsTheHandlerAtEveryInterrupt) { PlayAsTheHandler(); }

INSTANTIATE_TEST_SUITE_P(Paths, MixerBlocks,
                         ::testing::Values(MusicPlayer::MixingPath::kScalar,
                                           MusicPlayer::MixingPath::kAvx2,
                                           MusicPlayer::MixingPath::kAvx512),
                         PathName);

void PlayAsTheHandler() {
  // Stretches of virtual time in ns: shorter than an interrupt, a few, a tick, seconds.
  const uint64_t kSteps[] = {30000, 62000, 1000000, 19600000, 250000000, 1000000000,
                             7000000, 63000, 2000000000};
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    platform::MachineProfile profile;
    profile.sound_blaster = c.soundBlaster;
    Player a(false, profile), b(true, profile);
    for (Player* p : {&a, &b}) {
      p->Load(c.tunes[0], "TUNE0.MOD");
      if (c.initSoundBlaster) p->player.InitSoundBlaster();
      if (c.otherCovox >= 0) p->machine.Out(0x278, uint8_t(c.otherCovox));
      p->player.SetOutputPort(c.port);
      p->player.StartPlayer();
    }
    size_t tune = 1;
    for (uint64_t step : kSteps) {
      for (Player* p : {&a, &b}) p->machine.Advance(step);
      ExpectSameState(a, b);
      if (tune < c.tunes.size()) {
        for (Player* p : {&a, &b}) {
          p->player.StopPlayer();
          p->player.FreeModule();
          p->Load(c.tunes[tune], "TUNE" + std::to_string(tune) + ".MOD");
          p->player.StartPlayer();
        }
        ++tune;
        ExpectSameState(a, b);
      }
      // The program between two stretches: a few port accesses of its own.
      for (Player* p : {&a, &b}) {
        p->machine.Out(0x3C8, 7);
        (void)p->machine.In(0x3C9);
      }
    }
    ExpectSameState(a, b);
    EXPECT_EQ(a.machine.block_interrupts(), 0u);
    const bool blocks = c.port != 0x42 && c.soundBlaster;
    if (blocks)
      EXPECT_GT(b.machine.block_interrupts(), 50000u);
    else
      EXPECT_EQ(b.machine.block_interrupts(), 0u);
    EXPECT_GT(a.machine.audio().recorded().size(), 52000u);
  }
}

}  // namespace
}  // namespace reader
