// Tests of LoadModule and FreeModule: pattern count, header conversion, file lengths, the
// failures and their exit codes, the library source, and the heap given back.
#include <gtest/gtest.h>

#include <optional>

#include "reader/music/music_test_support.h"
#include "tools/lib/library_writer.h"

namespace reader {
namespace {

using platform::ProcessExit;
using testing::MusicRig;
using tools::BuildModule;
using tools::ModuleDescription;
using tools::ModuleSample;
using tools::SampleOf;

// The values climb by 3 from the seed and wrap within 8 bits, so Bytes(4, 1) is 1, 4, 7, 10.
// Neighbouring bytes always differ, which makes a sample read from one byte too early or too late
// fail the comparison.
std::vector<int8_t> Bytes(size_t n, int seed) {
  std::vector<int8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int8_t(seed + int(i) * 3);
  return v;
}

// A sample header claiming `words` with no bytes behind it.
ModuleSample Claiming(uint16_t words) {
  ModuleSample s;
  s.lengthWords = words;
  return s;
}

// Comparing the sizes first keeps the index into `want` in range and makes a truncated sample a
// mismatch.
bool SameBytes(std::span<const uint8_t> got, const std::vector<int8_t>& want) {
  if (got.size() != want.size()) return false;
  // The cast compares bit patterns: an int8_t of -1 would otherwise be promoted to int -1 and
  // differ from the stored byte 255.
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != uint8_t(want[i])) return false;
  return true;
}

// The code the program ends with, or nullopt when it goes on.
std::optional<ProcessExit> Ends(const std::function<void()>& f) {
  // Only ProcessExit counts as an end of the program; another exception passes through and fails
  // the test.
  try {
    f();
  } catch (const ProcessExit& e) {
    return e;
  }
  return std::nullopt;
}

TEST(LoadModule, AllOrderPositionsCountForThePatternsStored) {
  struct Case {
    uint8_t songLength;
    std::vector<uint8_t> orders;
    size_t patterns;
  };
  // In the second case the 7 stands at position 3, past the songLength of 2, and still makes 8
  // patterns. The last case reaches the upper limit: order 62 means 63 patterns, 64512 bytes,
  // which fits the 16-bit read count where 64 patterns (65536) would not.
  for (const Case& c : {Case{2, {0, 1, 5, 0}, 6}, Case{2, {0, 1, 0, 7}, 8},
                        Case{1, std::vector<uint8_t>(128, 0), 1}, Case{3, {2, 0, 0, 0, 0, 62}, 63}}) {
    MusicRig rig;
    ModuleDescription m;
    m.songLength = c.songLength;
    m.orders = c.orders;
    m.samples = {SampleOf(Bytes(100, 1)), SampleOf(Bytes(50, 7))};
    m.patterns.resize(c.patterns);
    m.patterns.back().Set(63, "C-2 01 000 | --- .. ... | --- .. ... | D-2 02 C20");
    // Confirms that the fixture builder stores as many patterns as the case expects, before the
    // loader is judged by that file.
    ASSERT_EQ(tools::StoredPatternCount(m), c.patterns);
    rig.Load(m);
    const Song& s = rig.player.song;
    EXPECT_EQ(s.PatternBlock.size, c.patterns * 1024);
    EXPECT_EQ(s.ordersLeft, c.songLength + 1);
    // The last cell of the last pattern is read too, and the samples come from their place.
    std::span<const uint8_t> last = s.patterns.subspan(c.patterns * 1024 - 4);
    // The parameter of effect C20 in row 63, channel 4 is the final byte of the pattern data.
    EXPECT_EQ(last[3], 0x20);
    // Samples follow the patterns directly, so a wrong pattern count would shift both of these.
    EXPECT_TRUE(SameBytes(s.InstrumentTable[0].data, Bytes(100, 1)));
    EXPECT_TRUE(SameBytes(s.InstrumentTable[1].data, Bytes(50, 7)));
  }
}

TEST(LoadModule, SampleHeadersBecomeByteLengthsUntilACountOf8000h) {
  MusicRig rig;
  ModuleDescription m;
  m.orders = {0};
  m.samples = {
      SampleOf(Bytes(64, 1), 8, 16, 200),
      ModuleSample{},  // empty: no bytes in the file
      SampleOf(Bytes(20, 9), 0x8000, 1, 40),  // stops here
      Claiming(10),  // never converted
  };
  std::vector<uint8_t> file = BuildModule(m);  // instrument 4 claims bytes that are not there
  rig.folder.Write("SONG.MOD", file);
  // Returning at all is part of the check: converting header 4 would request 20 bytes beyond the
  // end of the file and end with exit code 1.
  rig.player.LoadModule("SONG.MOD");
  const auto& t = rig.player.song.InstrumentTable;
  EXPECT_EQ(t[0].length, 64);
  EXPECT_EQ(t[0].loopStart, 16);
  EXPECT_EQ(t[0].loopLength, 32);
  EXPECT_EQ(t[0].volume, 200);  // no limit applied
  EXPECT_TRUE(t[1].data.empty());
  EXPECT_EQ(t[1].length, 0);
  // Instrument 3 keeps its length (its bytes are read) and nothing after it.
  EXPECT_EQ(t[2].length, 20);
  EXPECT_EQ(t[2].loopStart, 0);
  // Volume is stored after the three word fields, so the early return leaves the cleared table's 0
  // instead of the header's 40.
  EXPECT_EQ(t[2].volume, 0);
  EXPECT_TRUE(SameBytes(t[2].data, Bytes(20, 9)));
  for (int i = 3; i < kInstrumentCount; ++i) {
    EXPECT_EQ(t[size_t(i)].length, 0) << i;
    EXPECT_TRUE(t[size_t(i)].data.empty()) << i;
  }
}

TEST(LoadModule, ALengthOf8000hEmptiesThatInstrumentAndAllLater) {
  MusicRig rig;
  ModuleDescription m;
  m.orders = {0};
  // Twice 8000h is 10000h, which 16 bits would hold as 0; 7FFFh words, or FFFEh bytes, is the
  // largest length converted.
  m.samples = {SampleOf(Bytes(10, 1)), Claiming(0x8000),
               SampleOf(Bytes(30, 2))};
  std::vector<uint8_t> file = BuildModule(m);
  // With the third sample's 30 bytes cut off, a loader that still converted its header would hit a
  // short read.
  file.resize(tools::SampleDataOffset(m) + 10);  // only instrument 1's bytes are read
  rig.folder.Write("SONG.MOD", file);
  rig.player.LoadModule("SONG.MOD");
  EXPECT_EQ(rig.player.song.InstrumentTable[0].length, 10);
  EXPECT_EQ(rig.player.song.InstrumentTable[1].length, 0);
  EXPECT_EQ(rig.player.song.InstrumentTable[2].length, 0);
}

TEST(LoadModule, ExactLengthLoadsAndAShortFileAnywhereEndsWithExitCode1) {
  ModuleDescription m;
  m.orders = {0, 1};
  m.tag = "\x01?!Z";  // the tag is not checked
  m.samples = {SampleOf(Bytes(300, 1)), ModuleSample{}, SampleOf(Bytes(2, 5))};
  std::vector<uint8_t> file = BuildModule(m);
  ASSERT_EQ(file.size(), 1084u + 2 * 1024 + 300 + 2);
  {
    MusicRig rig;
    rig.folder.Write("SONG.MOD", file);
    EXPECT_FALSE(Ends([&] { rig.player.LoadModule("SONG.MOD"); }));
  }
  // Counted from the end, the cuts leave the last sample one byte short, the first sample one byte
  // short, no sample bytes, the 1084-byte header alone, 1000 bytes of header, and an empty file.
  // Each read stage thus meets a short file.
  for (size_t cut : {size_t(1), size_t(3), size_t(302), size_t(302 + 2048), file.size() - 1000, file.size()}) {
    MusicRig rig;
    rig.folder.Write("SONG.MOD", std::span(file).first(file.size() - cut));
    std::optional<ProcessExit> end = Ends([&] { rig.player.LoadModule("SONG.MOD"); });
    ASSERT_TRUE(end) << cut;
    EXPECT_EQ(end->code, 1) << cut;
    EXPECT_EQ(end->report, "") << cut;  // no message
  }
}

TEST(LoadModule, FailuresEndTheProgramAfterTheFailureHook) {
  struct Case {
    const char* what;
    // Null means that no file is written, which gives the missing-file case.
    std::function<void(ModuleDescription&)> change;
    // Zero keeps the profile's default heap size.
    uint32_t heap;
    int code;
    const char* report;
  };
  // A songLength of 255 would wrap the 8-bit ordersLeft to 0, and order 63 asks for 64 patterns.
  // In the heap case the single pattern fits into 30000 bytes, but the 40000-byte sample does not.
  const Case cases[] = {
      {"missing file", nullptr, 0, 1, ""},
      {"songLength 255", [](ModuleDescription& m) { m.songLength = 255; }, 0, 201, "Runtime error 201"},
      {"64 patterns", [](ModuleDescription& m) { m.orders = {0, 63}; }, 0, 215, "Runtime error 215"},
      {"heap", [](ModuleDescription& m) { m.samples[0].data = Bytes(40000, 3); }, 30000, 203,
       "Runtime error 203"},
  };
  for (const Case& c : cases) {
    platform::MachineProfile profile;
    if (c.heap) profile.heap_bytes = c.heap;
    MusicRig rig(profile);
    ModuleDescription m;
    m.orders = {0};
    m.samples = {SampleOf(Bytes(100, 1))};
    if (c.change) {
      c.change(m);
      rig.folder.Write("SONG.MOD", BuildModule(m));
    }
    int hooks = 0;
    rig.player.OnLoadFailure([&] { ++hooks; });
    // LoadModule rethrows after calling the hook, so the exit still arrives here.
    std::optional<ProcessExit> end = Ends([&] { rig.player.LoadModule("SONG.MOD"); });
    ASSERT_TRUE(end) << c.what;
    EXPECT_EQ(end->code, c.code) << c.what;
    EXPECT_EQ(end->report, c.report) << c.what;
    EXPECT_EQ(hooks, 1) << c.what;
  }
}

TEST(LoadModule, ReadsFromTheOpenLibraryAndAMissingEntryEndsWithExitCode1) {
  ModuleDescription m;
  m.orders = {0};
  m.samples = {SampleOf(Bytes(1000, 4), 100, 200)};
  tools::LibraryWriter writer;
  writer.Add("KLT.001", BuildModule(m));
  MusicRig rig;
  rig.folder.Write("KLT.LIB", writer.Build());
  rig.folder.Write("KLT.002", BuildModule(m));  // a plain file is not looked at
  rig.library.InitLibrary();
  ASSERT_TRUE(rig.library.OpenLibrary("KLT.LIB"));
  // The entry was added in upper case, so this also shows that the lookup ignores case.
  rig.player.LoadModule("klt.001");
  EXPECT_TRUE(SameBytes(rig.player.song.InstrumentTable[0].data, Bytes(1000, 4)));
  // Load assigns new blocks without releasing the old ones, so a loaded module is freed before the
  // next load.
  rig.player.FreeModule();
  std::optional<ProcessExit> end = Ends([&] { rig.player.LoadModule("KLT.002"); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->code, 1);
}

TEST(LoadModule, The31stSampleIsNeverRead) {
  ModuleDescription m;
  m.orders = {0};
  m.samples.resize(31);
  m.samples[0].data = Bytes(10, 1);
  m.samples[30].data = Bytes(5000, 2);  // in the file, but not read
  std::vector<uint8_t> file = BuildModule(m);
  // Header 31 still claims the 5000 bytes removed here; reading that sample would end with exit
  // code 1.
  file.resize(file.size() - 5000);
  MusicRig rig;
  rig.folder.Write("SONG.MOD", file);
  EXPECT_FALSE(Ends([&] { rig.player.LoadModule("SONG.MOD"); }));
}

TEST(FreeModule, GivesEveryBlockBackAndResetsThePlayback) {
  MusicRig rig;
  uint32_t free_before = rig.machine.dos().MemAvail();
  ModuleDescription m;
  m.orders = {0, 3, 1};
  m.samples = {SampleOf(Bytes(1000, 1)), ModuleSample{}, SampleOf(Bytes(78, 2))};
  rig.Load(m);
  EXPECT_LT(rig.machine.dos().MemAvail(), free_before);
  // Playback state is moved off its start values, and a channel is pointed at a sample, so that
  // the checks after FreeModule can see each one reset.
  rig.player.sequencer.orderPosition = 2;
  rig.player.tickCountdown = 100;
  rig.player.channels[2].data = rig.player.song.InstrumentTable[0].data;
  rig.player.FreeModule();
  EXPECT_EQ(rig.machine.dos().MemAvail(), free_before);
  // MaxAvail is the largest single free block; its matching the earlier total shows that the freed
  // blocks merged again without gaps.
  EXPECT_EQ(rig.machine.dos().MaxAvail(), free_before);
  for (const Channel& c : rig.player.channels) EXPECT_TRUE(c.data.empty());
  EXPECT_EQ(rig.player.sequencer.orderPosition, 0);
  EXPECT_EQ(rig.player.tickCountdown, 4);
  EXPECT_TRUE(rig.player.song.patterns.empty());
  // Loading again after a free works the same way.
  rig.Load(m);
  EXPECT_TRUE(SameBytes(rig.player.song.InstrumentTable[2].data, Bytes(78, 2)));
}

}  // namespace
}  // namespace reader
