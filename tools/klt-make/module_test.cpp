// Tests of music: the score compiler, the module check, and the reader's loader and player
// on the compiled modules.
#include <gtest/gtest.h>

#include <set>

#include "reader/music/music_test_support.h"
#include "tools/klt-make/instruments.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/module.h"
#include "tools/klt-make/klt_make_test_support.h"
#include "tools/lib/library_writer.h"

namespace tools::make {
namespace {

using testing::Bytes;

// The findings name lines of this text, and 'pattern unused' is its fourteenth line, so adding or
// removing a line above it changes the expected message. In row 0 of pattern a, channel 1 already
// has an effect and channel 2 has none, which leaves a place for the speed command. Row 63 of
// pattern b is an empty row that can take the jump back.
constexpr const char* kScore = R"(# a small song
title Test song
speed 4
loop 1
instrument 1 lead  wave=square decay=4 sustain=50 loop=2 volume=40
instrument 3 kick  drum=kick
order a b a b
pattern a
 0 | C-2 1 043 | C-1 3     |           |
 8 | E-2 047   | ---       | off       |
pattern b
 0 | G#3 1 A02 |           |           | C-2 3 C20
63 | ---       |           |           |
pattern unused
 0 | C-2 1     |
)";

// Without a findings pointer the findings go into a local list and are dropped. The loader's
// folder does not exist, so an instrument with wav= fails here, and scores that should compile
// need wave= or drum=.
Bytes Compile(const std::string& text, Findings* findings = nullptr) {
  Findings f;
  return CompileScore(text, "s.score", SourceFiles("/nonexistent-klt-test").LoaderFor("s.score"), findings ? *findings : f);
}

// Reads one byte of a pattern cell, with pattern, row and channel counted from 0. The header takes
// 1084 bytes, a pattern 64 rows of 16 bytes and a cell 4 bytes, so Cell(m, 2, 63, 0, 2) is byte
// 1084 + 2048 + 1008 + 2 = 4142.
unsigned Cell(const Bytes& m, int pattern, int row, int channel, int byte) {
  return m[1084 + size_t(pattern) * 1024 + size_t(row) * 16 + size_t(channel) * 4 + size_t(byte)];
}

TEST(Score, CompilesToTheModuleLayout) {
  Findings f;
  Bytes m = Compile(kScore, &f);
  // An assertion that stops the test, because f[0] is read next.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Format(), "s.score:14: pattern 'unused' is never played");
  EXPECT_EQ(std::string(m.begin(), m.begin() + 9), "Test song");
  EXPECT_EQ(m[950], 4);  // song length
  // Patterns numbered as played; the last position plays a copy of b that jumps to 1.
  EXPECT_EQ((Bytes{m[952], m[953], m[954], m[955], m[956]}), (Bytes{0, 1, 0, 2, 0}));
  // The tag takes the last four bytes of the header, so pattern 0 begins at 1084.
  EXPECT_EQ(std::string(m.begin() + 1080, m.begin() + 1084), "M.K.");
  // Row 0 of pattern 0: C-2 (428 = 1ACh) instrument 1 arpeggio 43; the speed went to the
  // first free effect slot of the row (channel 2).
  EXPECT_EQ(Cell(m, 0, 0, 0, 0), 0x01);
  EXPECT_EQ(Cell(m, 0, 0, 0, 1), 0xAC);
  // The high nibble is the low half of the instrument number and the low nibble is the effect:
  // instrument 1, effect 0.
  EXPECT_EQ(Cell(m, 0, 0, 0, 2), 0x10);
  EXPECT_EQ(Cell(m, 0, 0, 0, 3), 0x43);
  // Channel 2 keeps its own instrument 3 in the high nibble while effect F, the speed, fills the
  // low one.
  EXPECT_EQ(Cell(m, 0, 0, 1, 2), 0x3F);
  EXPECT_EQ(Cell(m, 0, 0, 1, 3), 4);
  EXPECT_EQ(Cell(m, 0, 8, 2, 2), 0x0C);  // off = C00
  // The jump back sits in the copy only, on the row where the pattern ends.
  EXPECT_EQ(Cell(m, 2, 63, 0, 2), 0x0B);
  // The parameter is the order position given by 'loop 1', not a pattern number.
  EXPECT_EQ(Cell(m, 2, 63, 0, 3), 1);
  // Pattern b itself must stay free of the jump. It also plays at position 1, where a jump to 1
  // would repeat that position for ever and never reach the rest of the song.
  EXPECT_EQ(Cell(m, 1, 63, 0, 2), 0x00);
  // Instrument 1's header: a square of 32-byte cycles, 4 of decay, 1 lead-in and a loop of 2.
  unsigned words = unsigned(m[20 + 22] << 8 | m[20 + 23]);
  // Lengths in the header are big-endian counts of 16-bit words. 4 + 1 + 2 cycles of 32 bytes are
  // 224 bytes, stored as 112 words.
  EXPECT_EQ(words * 2, 32u * 7);
  EXPECT_EQ(m[20 + 25], 40);
  // The loop begins after the four decay cycles and the lead-in, at byte 160.
  EXPECT_EQ((m[20 + 26] << 8 | m[20 + 27]) * 2, 32 * 5);
  EXPECT_EQ((m[20 + 28] << 8 | m[20 + 29]) * 2, 32 * 2);
  EXPECT_EQ(m[20 + 30 + 22] << 8 | m[20 + 30 + 23], 0);  // instrument 2 is empty
  // A loop length of one word marks a sample that plays once. Instrument 3's header begins at 20 +
  // 2 * 30 = 80.
  EXPECT_EQ(m[20 + 60 + 29], 1);                        // kick: no loop
  // Three patterns are stored: a, b and the copy of b. The unplayed pattern takes no room, and
  // sample data follows for the two defined instruments.
  EXPECT_EQ(m.size(), 1084 + 3 * 1024 + words * 2 + unsigned(m[80 + 22] << 8 | m[80 + 23]) * 2u);
  EXPECT_TRUE(CheckModule(m, {}).findings.empty());
  EXPECT_EQ(Compile(kScore), m);  // deterministic
}

// Each case is a single pattern row that must make CompileScore throw, with a message that begins
// with the expected text.
TEST(Score, OnlyThePlayersEffectsAndRangeAreAccepted) {
  struct Case {
    std::string row, message;
  };
  const Case cases[] = {
      {"0 | C-2 1 401", "s.score:4: effect 401: the player knows only 0 (arpeggio), A (volume slide), B (position jump), C (volume), D (pattern break) and F (speed)"},
      {"0 | C-2 1 E01", "s.score:4: effect E01: the player knows only"},
      {"0 | C-4 1", "s.score:4: note C-4: scores use octaves 1 to 3 (C-1 to B-3), the player's range"},
      {"0 | C-2 31", "s.score:4: instrument '31': a number from 1 to 30"},
      {"0 | C-2 1 F20", "s.score:4: speed F20: the player's speeds are F01 to F1F (ticks per row)"},
      {"0 | C-2 1 C41", "s.score:4: volume C41: volumes go up to C40 (64)"},
      {"64 | C-2 1", "s.score:4: row '64': a number from 0 to 63"},
      {"0 | C-2 1 | | | |", "s.score:4: a row has four channels, this one 5"},
      {"0 | C-2 C-3", "s.score:4: two notes in one cell: ' C-2 C-3'"},
      {"0 | H-2", "s.score:4: 'H-2' in a cell: a note (C-2, F#3, ---), an instrument (1 to 30) or an effect (A04, 047, off)"},
  };
  for (const Case& c : cases) {
    std::string text = "instrument 1 a wave=sine\norder p\npattern p\n" + c.row + "\n";
    try {
      Compile(text);
      // Reached only when the compiler accepted the row, since a rejected one leaves through the
      // exception.
      ADD_FAILURE() << c.row;
    } catch (const CompileError& e) {
      // Compares just the beginning, so a case may give a shortened message, as the one for E01
      // does.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

// Faults that concern more than one cell: order, loop, instrument definitions and the room for the
// closing jump. In the last case all four channels of row 63 already hold an effect, so the jump
// back has no slot.
TEST(Score, SongLevelFaults) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"pattern p\n", "s.score:1: the score has no 'order' line"},
      {"order p q\npattern p\n", "s.score:1: the order plays pattern 'q', which is not defined"},
      {"order p\n0 | C-2\n", "s.score:2: a row outside a pattern: begin one with 'pattern NAME'"},
      {"order p\nloop 3\npattern p\n", "s.score:2: loop 3: the order has positions 0 to 0"},
      {"tempo 5\n", "s.score:1: unknown line 'tempo' (title, speed, loop, instrument, order, pattern, or a row)"},
      {"instrument 1 a wave=sine\ninstrument 1 b wave=saw\n", "s.score:2: instrument 1 is defined twice"},
      {"instrument 2 a\n", "s.score:1: an instrument needs wave=, drum= or wav="},
      {"instrument 2 a wave=sine cycle=33\n", "s.score:1: cycle=33: a cycle is an even number of bytes"},
      {"instrument 2 a drum=cowbell\n", "s.score:1: drum=cowbell: kick, snare, hat, tom or clap"},
      {"instrument 2 a wav=missing.wav\n", "s.score:1: cannot read /nonexistent-klt-test/missing.wav: No such file or directory"},
      {"order p\npattern p\n63 | C-2 1 A01 | C-2 1 A01 | C-2 1 C10 | C-2 1 047\n",
       "s.score:1: the last row of the song has no free effect for the jump back"},
  };
  for (const Case& c : cases) {
    try {
      Compile(c.text);
      ADD_FAILURE() << c.message;
    } catch (const CompileError& e) {
      // Here the whole message must match, unlike in the row cases above.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(Instruments, LoopedWavesRepeatTheirCycleBeforeTheLoop) {
  SampleData s = MakeInstrument({{"wave", "saw"}, {"cycle", "16"}, {"decay", "3"}, {"sustain", "40"}}, {}, {});
  // Three decay cycles and one lead-in cycle of 16 bytes put the loop at byte 64.
  ASSERT_EQ(s.loopStart, 16 * 4);
  // The sample must end exactly where its loop ends; the comparison below relies on this to find
  // the loop's last cycle at the end of the data.
  ASSERT_EQ(s.data.size(), size_t(s.loopStart + s.loopLength));
  // The cycle before the loop equals the loop's last: a loader that starts a few bytes
  // early still loops seamlessly.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.data[size_t(s.loopStart - 16 + i)], s.data[s.data.size() - 16 + size_t(i)]);
  SampleData kick = MakeInstrument({{"drum", "kick"}}, {}, {});
  // In SampleData a sample without a loop has length 0, while the module header stores one word
  // for it.
  EXPECT_EQ(kick.loopLength, 0);
  EXPECT_EQ(kick.data.back(), 0);
}

// A module header with the given song length and orders, and patterns of zeros.
Bytes Module(uint8_t songLength, std::vector<uint8_t> orders, size_t patterns) {
  // The tag at 1080 stays zero too, and the checks below expect no finding about it.
  Bytes m(1084 + patterns * 1024, 0);
  // Gives all 31 sample headers a loop length of one word, the value for no loop. The last of
  // these bytes is 20 + 900 + 29 = 949, just before the song length.
  for (size_t i = 0; i < 31; ++i) m[20 + i * 30 + 29] = 1;
  m[950] = songLength;
  // The order list has 128 bytes, from 952 up to the tag at 1080, so callers must pass no more
  // entries than that.
  std::copy(orders.begin(), orders.end(), m.begin() + 952);
  return m;
}

// Packs a cell in the layout that Cell reads. The instrument number is split over two bytes: 31
// (1Fh) with effect 4 and no period gives 10h, 00h, F4h and then the parameter. The period must
// fit in 12 bits and the effect in 4, or they would run into the instrument's nibbles.
void SetCell(Bytes& m, int pattern, int row, int channel, unsigned instrument, unsigned period, unsigned effect, unsigned param) {
  size_t at = 1084 + size_t(pattern) * 1024 + size_t(row) * 16 + size_t(channel) * 4;
  m[at] = uint8_t((instrument & 0xF0) | (period >> 8));
  m[at + 1] = uint8_t(period & 0xFF);
  m[at + 2] = uint8_t((instrument & 0x0F) << 4 | effect);
  m[at + 3] = uint8_t(param);
}

TEST(ModuleCheck, WhatTheReaderCannotLoad) {
  // 1000 bytes do not even hold the 1084-byte header. The exact reason is left open; it just must
  // not be empty.
  EXPECT_NE(CheckModule(Bytes(1000, 0), {}).fatal, "");
  EXPECT_EQ(CheckModule(Module(255, {0}, 1), {}).fatal, "a song length of 255 stops the reader (range check)");
  // All 64 patterns are present, so the refusal comes from the limit on their number and not from
  // missing data.
  Bytes big = Module(1, {63}, 64);
  EXPECT_EQ(CheckModule(big, {}).fatal, "the order list names pattern 63: the reader loads at most 63 patterns");
  Bytes shortSample = Module(1, {0}, 1);
  // The low byte of the length word. The header and one pattern make 2108 bytes, and ten words of
  // sample raise the need to 2128.
  shortSample[20 + 23] = 10;  // instrument 1: 20 bytes, none stored
  EXPECT_EQ(CheckModule(shortSample, {}).fatal, "the reader reads 2128 bytes of this module, it has 2108");
}

// One module with several faults that still loads. The full list is compared, so the order counts
// too: first the findings for single cells, then the summary of ignored effects, then the one
// about the song's end.
TEST(ModuleCheck, WhatWouldSoundWrong) {
  Bytes m = Module(2, {0, 1}, 2);
  // Period 113 is B-3, the highest note of the range, so the steps of 4 and 7 semitones both leave
  // the table.
  SetCell(m, 0, 0, 0, 1, 113, 0x0, 0x47);  // arpeggio from B-3 climbs past the table
  // This cell causes two findings, one for its instrument and one for its effect. SetCell counts
  // channels from 0 and the messages from 1, so channel 1 here is reported as channel 2.
  SetCell(m, 0, 1, 1, 31, 0, 0x4, 0x11);   // vibrato, instrument 31
  // A second ignored effect adds no message of its own: it is counted as '1 more' in the first
  // one's.
  SetCell(m, 0, 2, 1, 0, 0, 0x4, 0x22);
  // 50h is 80, above the top volume of 64.
  SetCell(m, 0, 3, 2, 0, 0, 0xC, 0x50);
  SetCell(m, 1, 4, 3, 0, 0, 0xF, 0x00);
  std::vector<std::string> got;
  for (const Finding& f : CheckModule(m, {"m.mod", 0}).findings) got.push_back(f.Format());
  std::vector<std::string> want = {
      "m.mod: arpeggio 047 at pattern 0, row 0, channel 1 climbs past the top of the player's three octaves",
      "m.mod: instrument 31 at pattern 0, row 1, channel 2: the reader has no instrument 31",
      "m.mod: volume C50 at pattern 0, row 3, channel 3 is above 64: the player makes it 0",
      "m.mod: speed F00 at pattern 1, row 4, channel 4: every row then lasts 256 ticks",
      "m.mod: effect 411 at pattern 0, row 1, channel 2 and 1 more: the player ignores effects other than 0, A, B, C, D and F",
      "m.mod: the song has no position jump (Bxx): what the player does after its last position is not defined",
  };
  EXPECT_EQ(got, want);
}

TEST(ModuleCheck, SongSecondsFollowSpeedBreaksAndJumps) {
  // The third position would play pattern 0 again, but the jump in pattern 1 comes first, so its
  // 384 ticks must not be counted.
  Bytes m = Module(3, {0, 1, 0}, 2);
  SetCell(m, 0, 0, 3, 0, 0, 0xF, 6);     // speed 6: 64 rows of pattern 0
  // Rows count from 0, so a break on row 15 still plays 16 rows.
  SetCell(m, 1, 15, 0, 0, 0, 0xD, 0);    // pattern 1 ends after 16 rows
  SetCell(m, 1, 15, 3, 0, 0, 0xB, 0);    // ... and jumps back to position 0 (channel 1's D is no jump)
  double ticks = 64 * 6 + 16 * 6;
  // 384 + 96 = 480 ticks, about 9.41 seconds. The speed set in pattern 0 must carry over into
  // pattern 1, which sets none.
  EXPECT_NEAR(SongSeconds(m), ticks * 312 / 15909, 1e-9);
}

// Takes a compiled score the whole way: packed into a library, loaded by the reader and played to
// a recorded port.
TEST(ModuleReadBack, LoadModuleAndPlayback) {
  Bytes m = Compile(kScore);
  reader::testing::MusicRig rig;
  tools::LibraryWriter writer;
  writer.Add("KLT.001", m);
  // The library file has to be in the folder before the reader opens it.
  rig.folder.Write("KLT.LIB", writer.Build());
  rig.library.InitLibrary();
  ASSERT_TRUE(rig.library.OpenLibrary("KLT.LIB"));
  rig.player.LoadModule("KLT.001");
  const reader::Song& s = rig.player.song;
  EXPECT_EQ(s.songLength(), 4);
  EXPECT_EQ(s.PatternBlock.size, 3u * 1024);
  // The loaded table holds bytes where the module's header has words, hence 224 and not 112.
  EXPECT_EQ(s.InstrumentTable[0].length, 32 * 7);
  EXPECT_EQ(s.InstrumentTable[0].loopStart, 32 * 5);
  EXPECT_EQ(s.InstrumentTable[0].volume, 40);
  // Index 2 is instrument 3, the kick: its single word of loop length has become 2 bytes.
  EXPECT_EQ(s.InstrumentTable[2].loopLength, 2);
  // Recording is switched on before playback starts so that the first output is captured as well.
  rig.machine.ports().RecordWrites(true);
  rig.Start(0x378);
  // Speed 4 means 4 ticks for each of 64 rows, so two positions take 512 ticks and the player
  // should then stand at position 2.
  rig.RunTicks(4 * 64 * 2);  // positions 0 and 1
  std::vector<uint8_t> out = rig.WritesTo(0x378);
  ASSERT_GT(out.size(), 100000u);
  std::set<uint8_t> levels(out.begin(), out.end());
  // Silence would repeat a single level, so a number of different levels shows that samples are
  // being mixed.
  EXPECT_GT(levels.size(), 10u);  // music, not silence (32)
  EXPECT_EQ(rig.player.sequencer.speed, 4);
  EXPECT_EQ(rig.player.sequencer.orderPosition, 2);
  // Playback is stopped before the module it plays from is freed.
  rig.player.StopPlayer();
  rig.player.FreeModule();
}

// Holds the demo magazine's tunes to the same rules as any module: long enough, without findings,
// and playable by the reader.
TEST(ModuleReadBack, DemoTunesLoadAndPlayForMoreThanAMinute) {
  Magazine demo = CompileMagazine(std::string(KLT_SOURCE_DIR) + "/content/demo");
  for (const char* name : {"KLT.001", "KLT.002", "KLT.003"}) {
    const MagazineEntry* e = demo.Find(name);
    ASSERT_TRUE(e) << name;
    EXPECT_GE(SongSeconds(e->bytes), 60.0) << name;
    ModuleReport r = CheckModule(e->bytes, {});
    EXPECT_TRUE(r.fatal.empty() && r.findings.empty()) << name;
    // Effects in use: arpeggios, volume slides, and the jump back.
    std::set<unsigned> effects;
    // Starts at the third byte of the first cell, which has the effect in its low nibble, and
    // steps from cell to cell. Cells with a zero parameter are skipped, because an empty cell
    // would otherwise pass for an arpeggio; a jump to position 0 is skipped with them.
    for (size_t at = 1084 + 2; at < 1084 + size_t(63) * 1024 && at < e->bytes.size(); at += 4)
      if (e->bytes[at + 1]) effects.insert(e->bytes[at] & 0x0F);
    EXPECT_TRUE(effects.count(0x0) && effects.count(0xA) && effects.count(0xB)) << name;
    reader::testing::MusicRig rig;
    // This time the module is a plain file in the folder, with no library opened. The rig is new
    // for each tune, so no player state carries over.
    rig.folder.Write("SONG.MOD", e->bytes);
    rig.player.LoadModule("SONG.MOD");
    rig.Start(0x378);
    rig.RunTicks(50);
    // Shows that the sequencer has moved past the first row.
    EXPECT_GT(rig.player.sequencer.rowOffset, 0) << name;
    rig.player.StopPlayer();
    rig.player.FreeModule();
  }
}

}  // namespace
}  // namespace tools::make
