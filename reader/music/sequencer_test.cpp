// Tests of the sequencer: the five shares of a tick, note cells, effects, arpeggio, pattern
// breaks and jumps, and the song looping at its end.
#include <gtest/gtest.h>

#include "reader/music/music_test_support.h"
#include "reader/music/tables.h"

namespace reader {
namespace {

using testing::MusicRig;
using testing::OnePattern;
using tools::ModuleDescription;
using tools::ModuleSample;

ModuleSample Loop(size_t bytes, int8_t value = 20, uint8_t volume = 64) {
  return tools::SampleOf(std::vector<int8_t>(bytes, value), 0, uint16_t(bytes / 2), volume);
}

TEST(SequencerShare, ATickRunsItsSharesInOrder4To0AndReadsTheCellsFrom4To1) {
  MusicRig rig;
  ModuleDescription m;
  m.orders = {0};
  m.samples = {Loop(100), Loop(200), Loop(300), Loop(400)};
  m.patterns.resize(1);
  m.patterns[0].Set(0, "C-2 01 F01 | C-2 02 000 | C-2 03 000 | C-2 04 000");  // speed 1
  m.patterns[0].Set(1, "--- .. A01 | --- .. A01 | --- .. A01 | --- .. A01");
  m.patterns[0].Set(2, "C-3 04 000 | C-3 03 000 | C-3 02 000 | C-3 01 000");
  rig.Load(m);
  rig.Start();
  // After a reset the first interrupt already starts the first row: share 3 reads channel 4.
  struct Seen {
    uint16_t countdown;
    std::array<size_t, 4> sizes;
    uint8_t volume1;
  };
  std::vector<Seen> seen;
  rig.afterInterrupt = [&] {
    Seen s{rig.player.tickCountdown, {}, rig.player.channels[0].volume};
    for (size_t c = 0; c < 4; ++c) s.sizes[c] = rig.player.channels[c].data.size();
    seen.push_back(s);
  };
  rig.RunInterrupts(4);
  EXPECT_EQ(seen[0].countdown, 3);
  EXPECT_EQ(seen[0].sizes, (std::array<size_t, 4>{0, 0, 0, 400}));
  EXPECT_EQ(seen[1].sizes, (std::array<size_t, 4>{0, 0, 300, 400}));
  EXPECT_EQ(seen[2].sizes, (std::array<size_t, 4>{0, 200, 300, 400}));
  EXPECT_EQ(seen[3].sizes, (std::array<size_t, 4>{100, 200, 300, 400}));
  EXPECT_EQ(seen[3].countdown, 312);  // share 0 starts the next tick
  EXPECT_EQ(rig.player.sequencer.rowOffset, 16);

  // The next tick: 307 interrupts of mixing only, then shares 4 (effects), 3, 2, 1, 0.
  seen.clear();
  rig.RunInterrupts(312);
  for (size_t i = 0; i < 307; ++i) ASSERT_EQ(seen[i].countdown, 311 - i);
  EXPECT_EQ(seen[307].countdown, 4);
  EXPECT_EQ(seen[307].volume1, 64);  // the slide of row 1 is not read yet
  EXPECT_EQ(seen[311].countdown, 312);
  // Row 2 then: its slides act at the effects share of the tick after.
  seen.clear();
  rig.RunInterrupts(312);
  EXPECT_EQ(seen[306].volume1, 64);
  EXPECT_EQ(seen[307].volume1, 63);
  EXPECT_EQ(seen[308].sizes, (std::array<size_t, 4>{100, 200, 300, 100}));  // channel 4 first
  EXPECT_EQ(seen[309].sizes, (std::array<size_t, 4>{100, 200, 200, 100}));
  EXPECT_EQ(seen[310].sizes, (std::array<size_t, 4>{100, 300, 200, 100}));
  EXPECT_EQ(seen[311].sizes, (std::array<size_t, 4>{400, 300, 200, 100}));
}

TEST(SequencerShare, RowsComeEverySpeedTicks) {
  for (int speed : {1, 3, 6, 31}) {
    MusicRig rig;
    rig.Load(OnePattern({}, Loop(100), speed));
    rig.Start();
    std::vector<int> rowStarts;
    uint16_t offset = rig.player.sequencer.rowOffset;
    rig.afterInterrupt = [&] {
      if (rig.player.sequencer.rowOffset != offset) rowStarts.push_back(rig.interrupts);
      offset = rig.player.sequencer.rowOffset;
    };
    rig.RunInterrupts(312 * speed * 5 + 4);
    ASSERT_EQ(rowStarts.size(), 6u) << speed;
    for (size_t i = 1; i < rowStarts.size(); ++i)
      EXPECT_EQ(rowStarts[i] - rowStarts[i - 1], speed * 312) << speed;
  }
}

TEST(ReadCell, PeriodsInstrumentsAndEmptySlots) {
  MusicRig rig;
  ModuleDescription m = OnePattern(
      {
          {0, "C-2 01 000 | C-2 02 000 | --- .. ... | ..."},
          {1, "D-2 .. 000 | --- 01 000 | --- .. ... | ..."},  // new pitch; restart at old step
          {2, "--- 03 000 | E-2 .. 000 | C-2 1F 000 | ..."},  // empty slot; 31 has none
          {3, "E-2 .. 000 | --- .. ... | C-2 01 000 | ..."},
          {4, "--- .. ... | --- .. ... | --- 20 000 | ..."},  // numbers past the table too
      },
      Loop(6000), 1);
  m.samples.push_back(Loop(5000, 10, 33));
  m.samples.push_back(ModuleSample{});
  m.samples.resize(31);
  m.samples[30] = Loop(100);
  rig.Load(m);
  rig.Start();
  auto& ch = rig.player.channels;
  rig.RunTicks(1);
  EXPECT_EQ(ch[0].data.size(), 6000u);
  EXPECT_EQ(ch[0].step, 57600 / 428);
  EXPECT_EQ(ch[1].volume, 33);
  EXPECT_EQ(ch[1].end, 5000);
  rig.RunInterrupts(100);
  uint16_t position = ch[0].position;
  EXPECT_GT(position, 0);
  rig.RunTicks(1);
  EXPECT_EQ(ch[0].step, 57600 / 381);
  EXPECT_GE(ch[0].position, position);  // not restarted
  EXPECT_EQ(ch[1].data.size(), 6000u);  // instrument 1 from its start, at the old step
  EXPECT_EQ(ch[1].step, 57600 / 428);
  EXPECT_LT(ch[1].position, 10);
  EXPECT_EQ(ch[1].volume, 64);
  rig.RunTicks(1);
  EXPECT_TRUE(ch[0].data.empty());  // an empty instrument silences
  EXPECT_EQ(ch[1].step, 57600 / 339);
  EXPECT_TRUE(ch[2].data.empty());  // instrument 31 silences
  rig.RunTicks(1);
  EXPECT_FALSE(ch[2].data.empty());
  EXPECT_TRUE(ch[0].data.empty());  // a period alone does not wake a silent channel
  EXPECT_EQ(ch[0].step, 57600 / 339);
  rig.RunTicks(1);
  EXPECT_TRUE(ch[2].data.empty());  // instrument 32 silences
}

// Volume of channel 1 at the end of each tick, from the first.
std::vector<int> VolumePerTick(const std::vector<std::pair<int, std::string>>& rows, int ticks) {
  MusicRig rig;
  rig.Load(OnePattern(rows, Loop(1000)));
  rig.Start();
  std::vector<int> v;
  for (int t = 0; t < ticks; ++t) {
    rig.RunToTickEnd();
    v.push_back(rig.player.channels[0].volume);
  }
  return v;
}

TEST(Effects, VolumeSlidesAndSetVolume) {
  using V = std::vector<int>;
  // Row 0 sets the volume, row 1 slides it: once per tick of its row (speed 6), each at the
  // start of the tick after.
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C30 | ..."}, {1, "--- .. A30 | ..."}}, 13),
            (V{48, 48, 48, 48, 48, 48, 48, 52, 56, 60, 64, 64, 64}));
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C08 | ..."}, {1, "--- .. A03 | ..."}}, 13),
            (V{8, 8, 8, 8, 8, 8, 8, 5, 2, 0, 0, 0, 0}));
  // High nibble h raises by h + 1, its low nibble ignored.
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C00 | ..."}, {1, "--- .. A1F | ..."}}, 9),
            (V{0, 0, 0, 0, 0, 0, 0, 2, 4}));
  // The boundaries of the parameter: 0F is the largest step down, 10 the smallest up, F0
  // the largest up; a slide past 0 or 64 stops there.
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C20 | ..."}, {1, "--- .. A0F | ..."}}, 13),
            (V{32, 32, 32, 32, 32, 32, 32, 17, 2, 0, 0, 0, 0}));
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C00 | ..."}, {1, "--- .. A10 | ..."}}, 13),
            (V{0, 0, 0, 0, 0, 0, 0, 2, 4, 6, 8, 10, 12}));
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C20 | ..."}, {1, "--- .. AF0 | ..."}}, 13),
            (V{32, 32, 32, 32, 32, 32, 32, 48, 64, 64, 64, 64, 64}));
  // C50 holds for the rest of its tick; the next effects share turns it into 0.
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C50 | ..."}}, 3), (V{80, 0, 0}));
  // Slides last for one row.
  EXPECT_EQ(VolumePerTick({{0, "C-2 01 C10 | ..."}, {1, "--- .. A01 | ..."}, {2, "--- .. 000 | ..."}}, 16),
            (V{16, 16, 16, 16, 16, 16, 16, 15, 14, 13, 12, 11, 10, 10, 10, 10}));
}

TEST(Effects, SetSpeed) {
  struct Case {
    const char* cell;
    uint8_t speed;
  };
  for (Case c : {Case{"--- .. F00", 0}, Case{"--- .. F1F", 31}, Case{"--- .. F40", 31}, Case{"--- .. F03", 3}}) {
    MusicRig rig;
    rig.Load(OnePattern({{0, std::string(c.cell) + " | ..."}}, Loop(100), 0));
    rig.Start();
    rig.RunTicks(1);
    EXPECT_EQ(rig.player.sequencer.speed, c.speed) << c.cell;
  }
}

TEST(Effects, SpeedZeroMakesEachRowLast256Ticks) {
  MusicRig rig;
  rig.Load(OnePattern({{0, "--- .. F00 | ..."}}, Loop(100), 0));
  rig.Start();
  rig.RunTicks(1);
  EXPECT_EQ(rig.player.sequencer.rowOffset, 16);
  rig.RunTicks(255);
  EXPECT_EQ(rig.player.sequencer.rowOffset, 16);
  rig.RunTicks(1);
  EXPECT_EQ(rig.player.sequencer.rowOffset, 32);
  rig.RunTicks(256);
  EXPECT_EQ(rig.player.sequencer.rowOffset, 48);
}

// The pattern number playing after `ticks` ticks (speed 1: one row a tick).
struct Jumps {
  MusicRig rig;
  explicit Jumps(ModuleDescription m) {
    for (auto& p : m.patterns) p.rows[0][1] = tools::ModuleCell{0, 0, 0xF, 1};
    m.samples = {Loop(100)};
    rig.Load(m);
    rig.Start();
  }
  int PatternAfter(int ticks) {
    rig.RunTicks(ticks);
    return (rig.player.sequencer.rowOffset - 16) / 1024;
  }
  int Row() const { return (rig.player.sequencer.rowOffset - 16) % 1024 / 16; }
};

TEST(Effects, PatternBreakAndPositionJump) {
  ModuleDescription m;
  m.orders = {0, 1, 2, 3};
  m.patterns.resize(4);
  m.patterns[0].Set(2, "--- .. ... | --- .. ... | --- .. D17 | ...");
  m.patterns[1].Set(0, "--- .. B03 | --- .. ... | --- .. ... | --- .. B02");  // channel 1 wins
  Jumps j(m);
  EXPECT_EQ(j.PatternAfter(3), 0);
  EXPECT_EQ(j.Row(), 2);
  EXPECT_EQ(j.PatternAfter(1), 1);  // the break: the next position's pattern, row 0
  EXPECT_EQ(j.Row(), 0);
  EXPECT_EQ(j.PatternAfter(1), 3);
  EXPECT_EQ(j.Row(), 0);
}

TEST(Sequencer, TheSongLoopsToPosition0AtItsEnd) {
  ModuleDescription m;
  m.orders = {2, 1, 0, 2};
  m.songLength = 2;
  m.patterns.resize(3);
  Jumps j(m);
  EXPECT_EQ(j.rig.player.song.ordersLeft, 3);
  EXPECT_EQ(j.PatternAfter(1), 2);
  EXPECT_EQ(j.PatternAfter(64), 1);
  EXPECT_EQ(j.rig.player.sequencer.songEnded, 0);
  EXPECT_EQ(j.PatternAfter(64), 2);  // position 2 is past the song: position 0 again
  EXPECT_EQ(j.rig.player.sequencer.songEnded, 0xFF);  // as ordersLeft ran out
  EXPECT_EQ(j.rig.player.sequencer.orderPosition, 1);
  EXPECT_EQ(j.PatternAfter(64), 1);
}

TEST(Sequencer, JumpsPastTheOrderListAndLongSongLengthsLoopToo) {
  {
    ModuleDescription m;
    m.orders = {1, 0};
    m.patterns.resize(2);
    m.patterns[1].Set(1, "--- .. B80 | ...");  // position 128: past the list
    Jumps j(m);
    EXPECT_EQ(j.PatternAfter(2), 1);
    EXPECT_EQ(j.PatternAfter(1), 1);
    EXPECT_EQ(j.Row(), 0);
    EXPECT_EQ(j.rig.player.sequencer.orderPosition, 1);
  }
  {
    ModuleDescription m;
    m.orders = std::vector<uint8_t>(128, 0);
    m.orders[127] = 1;
    m.songLength = 200;  // more positions than the list has
    m.patterns.resize(2);
    Jumps j(m);
    j.rig.player.sequencer.orderPosition = 127;
    EXPECT_EQ(j.PatternAfter(1), 1);   // position 127
    EXPECT_EQ(j.PatternAfter(64), 0);  // then 0, not 128
    EXPECT_EQ(j.rig.player.sequencer.orderPosition, 1);
  }
}

// Channel 1's step at the end of each tick.
std::vector<int> StepPerTick(const std::vector<std::pair<int, std::string>>& rows, int speed, int ticks) {
  MusicRig rig;
  rig.Load(OnePattern(rows, Loop(1000), speed));
  rig.Start();
  std::vector<int> v;
  for (int t = 0; t < ticks; ++t) {
    rig.RunToTickEnd();
    v.push_back(rig.player.channels[0].step);
  }
  return v;
}

TEST(Effects, ArpeggioStepsComeEverySpeedDividedBy3Ticks) {
  using V = std::vector<int>;
  // Speed 6: a step every 2 ticks, high nibble first; the pitch climbs through the row. The
  // third step comes at the start of row 1, whose empty cell then ends the arpeggio.
  EXPECT_EQ(StepPerTick({{0, "C-2 01 037 | ..."}}, 6, 10),
            (V{134, 134, 160, 160, 240, 240, 285, 285, 285, 285}));
  // Speed 2: one step per row, at the start of the next one, always the high nibble.
  EXPECT_EQ(StepPerTick({{0, "C-2 01 037 | ..."}, {1, "--- .. 037 | ..."}, {2, "--- .. 037 | ..."},
                         {3, "--- .. 000 | ..."}},
                        2, 9),
            (V{134, 134, 160, 160, 191, 191, 227, 227, 227}));
  // Speed 9: every 3 ticks.
  EXPECT_EQ(StepPerTick({{0, "C-2 01 011 | ..."}}, 9, 7), (V{134, 134, 134, 143, 143, 143, 151}));
}

TEST(Effects, ArpeggioStaysInsideTheStepTable) {
  using V = std::vector<int>;
  EXPECT_EQ(StepPerTick({{0, "C-3 01 0F0 | ..."}}, 6, 3), (V{269, 269, 510}));
  EXPECT_EQ(StepPerTick({{0, "#064 01 010 | ..."}}, 6, 3), (V{576, 576, 510}));  // above 510
  EXPECT_EQ(StepPerTick({{0, "B-3 01 0FF | ..."}}, 3, 4), (V{509, 510, 510, 510}));
}

}  // namespace
}  // namespace reader
