// Tests of the reader's start-up checks, exit codes, configuration read and panel word.
#include "reader/shell/startup.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/shell/reader.h"
#include "tools/lib/library_writer.h"

namespace reader {
namespace {

using platform::Machine;
using platform::MachineProfile;
using platform::TempFolder;

// A library with one three-byte entry is enough for OpenLibrary to accept; the checks never select
// or read the entry.
std::vector<uint8_t> ValidLibrary() {
  tools::LibraryWriter w;
  w.Add("MENU.MNU", {1, 2, 3});
  return w.Build();
}

// Builds a KLT.CFG image of any length. The filler 0xAB is non-zero, so a byte that really came
// from the file can be told from the zeroed record buffer. The sound device goes to offset 32 and
// the port to 33 and 34, low byte first: 0x22C is stored as 2C, 02.
std::vector<uint8_t> Config(size_t bytes, uint8_t sound = 5, uint16_t port = 0x22C) {
  std::vector<uint8_t> b(bytes, 0xAB);
  // Offset 34 is the last one written, so a shorter image stays pure filler and nothing is stored
  // past its end.
  if (bytes > 34) {
    b[32] = sound;
    b[33] = uint8_t(port);
    b[34] = uint8_t(port >> 8);
  }
  return b;
}

struct Outcome {
  std::optional<int> exit;  // nullopt: the checks passed
  std::string report;
};

// Runs the reader's start-up checks on `m`.
Outcome RunOn(Machine& m) {
  Outcome run;
  try {
    // Built inside the try, so the reader is destroyed before the outcome is returned, whether the
    // checks pass or throw.
    Reader reader(m);
    StartUpChecks(reader);
  } catch (const platform::ProcessExit& e) {
    // Halt and run-time errors both arrive as ProcessExit; the report is what tells them apart.
    run.exit = e.code;
    run.report = e.report;
  }
  return run;
}

// The name must be one that MachineProfile::Named knows, since the result is dereferenced at once.
// The mouse flag is set on a copy.
MachineProfile Named(const char* name, bool mouse = true) {
  MachineProfile p = *MachineProfile::Named(name);
  p.mouse = mouse;
  return p;
}

// Rows that fail two checks at once pin down the order: the empty folder lacks both files and must
// end with 3, not 4, and a machine with neither VESA nor mouse must end with 1, not 2.
TEST(StartUp, ChecksComeInOrderAndEndWithTheirCodes) {
  struct Case {
    const char* what;
    MachineProfile profile;
    std::function<void(TempFolder&)> files;
    std::optional<int> exit;
  } cases[] = {
      {"empty folder", Named("vga-vesa"), [](auto&) {}, 3},
      {"no VESA and no mouse: VESA first", Named("vga-novesa", false), [](auto&) {}, 1},
      {"no VESA", Named("vga-novesa"), [](auto& f) { f.Write("KLT.LIB", ValidLibrary()); }, 1},
      {"EGA", Named("ega"), [](auto&) {}, 1},
      {"no mouse", Named("vga-vesa", false), [](auto&) {}, 2},
      {"library but no configuration", Named("vga-vesa"),
       [](auto& f) { f.Write("KLT.LIB", ValidLibrary()); }, 4},
      {"configuration but no library", Named("vga-vesa"),
       [](auto& f) { f.Write("KLT.CFG", Config(83)); }, 3},
      {"a library that is none", Named("vga-vesa"),
       [](auto& f) {
         // The file exists and has a fair size, so it is the content that OpenLibrary must refuse.
         f.Write("KLT.LIB", std::vector<uint8_t>(20000, 0));
         f.Write("KLT.CFG", Config(83));
       },
       3},
      {"read-only library counts as missing", Named("vga-vesa"),
       [](auto& f) {
         f.Write("KLT.LIB", ValidLibrary());
         f.MakeReadOnly("KLT.LIB");
         f.Write("KLT.CFG", Config(83));
       },
       3},
      {"read-only configuration counts as missing", Named("vga-vesa"),
       [](auto& f) {
         f.Write("KLT.LIB", ValidLibrary());
         f.Write("KLT.CFG", Config(83));
         f.MakeReadOnly("KLT.CFG");
       },
       4},
      {"configuration of 50 bytes", Named("vga-vesa"),
       [](auto& f) {
         f.Write("KLT.LIB", ValidLibrary());
         // The file opens, so check 4 passes; 50 bytes do not fill one 83-byte record, and the end
         // comes from BlockRead as run-time error 100.
         f.Write("KLT.CFG", Config(50));
       },
       100},
      {"names in small letters on the host", Named("vga-vesa"),
       [](auto& f) {
         f.Write("klt.lib", ValidLibrary());
         f.Write("klt.cfg", Config(83));
       },
       std::nullopt},
      {"both valid", Named("vga-vesa"),
       [](auto& f) {
         f.Write("KLT.LIB", ValidLibrary());
         f.Write("KLT.CFG", Config(83));
       },
       std::nullopt},
      {"resident VESA driver", [] { auto p = Named("vga-novesa"); p.resident_vesa = true; return p; }(),
       [](auto& f) {
         f.Write("KLT.LIB", ValidLibrary());
         // One byte more than a record: the read takes the first 83 bytes and the rest does no
         // harm.
         f.Write("KLT.CFG", Config(84));
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A new folder and machine for each row, so files written for one case cannot satisfy the
    // checks of the next.
    TempFolder folder;
    c.files(folder);
    Machine m(c.profile);
    m.dos().Mount('C', {folder.path()});
    Outcome run = RunOn(m);
    EXPECT_EQ(run.exit, c.exit) << c.what;
    // Only the run-time error carries a report; an end through Halt, or no end at all, leaves it
    // empty.
    EXPECT_EQ(run.report, run.exit == 100 ? "Runtime error 100" : "") << c.what;
  }
}

TEST(StartUp, FailedChecksLeaveTheTextScreenAsItWas) {
  // The first profile stops at the VESA check (1), the second gets as far as the missing library
  // (3), so an early and a later failure are both covered.
  for (const char* profile : {"vga-novesa", "vga-vesa"}) {
    TempFolder folder;
    Machine m(Named(profile));
    m.dos().Mount('C', {folder.path()});
    auto text = m.memory().Ram(0xB8000, 4000);
    // The 4000 bytes are one 80 by 25 text page, a character and an attribute per cell. Steps of
    // 13 modulo 256 make neighbouring bytes differ, so a cleared or scrolled screen would show up
    // in the comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(i * 13);
    std::vector<uint8_t> before(text.begin(), text.end());
    platform::Registers mode;
    // Function 0Fh returns the current video mode in AL; it is read before and after the run, so a
    // switch of mode is noticed even if the text memory survives.
    mode.ax = 0x0F00;
    m.Int(0x10, mode);
    std::optional<int> code = RunOn(m).exit;
    EXPECT_TRUE(code == 1 || code == 3) << profile;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), text.begin())) << profile;
    platform::Registers after;
    after.ax = 0x0F00;
    m.Int(0x10, after);
    EXPECT_EQ(after.al(), mode.al()) << profile;
  }
}

TEST(StartUp, ReadsTheFirstRecordAndKeepsLibraryAndConfigurationOpen) {
  TempFolder folder;
  folder.Write("KLT.LIB", ValidLibrary());
  std::vector<uint8_t> cfg = Config(83 * 2, 3, 0x378);
  cfg[83 + 32] = 1;  // a second record does not count
  folder.Write("KLT.CFG", cfg);
  Machine m;
  m.dos().Mount('C', {folder.path()});
  // Measured before the Reader is built, so the difference taken at the end covers its constructor
  // as well as the checks.
  uint32_t heap_before = m.dos().MaxAvail();
  Reader reader(m);
  StartUpChecks(reader);
  EXPECT_EQ(reader.config.soundDevice, 3);
  EXPECT_EQ(reader.config.outputPort, 0x378);
  EXPECT_FALSE(reader.config.SoundOff());
  EXPECT_EQ(reader.config.spare[0], 0xAB);
  EXPECT_TRUE(reader.config_file.is_open());
  EXPECT_TRUE(reader.library.LibraryIsOpen());
  // The entry was added as MENU.MNU, so this also shows that the lookup ignores case.
  EXPECT_TRUE(reader.library.SelectEntry("menu.mnu"));
  EXPECT_EQ(reader.vesa.BankFactor, 1);
  // The library directory is the only heap use allowed here; the VESA buffer comes from the data
  // segment and does not count.
  EXPECT_EQ(heap_before - m.dos().MaxAvail(), common::kDirectoryBytes);
}

TEST(StartUp, MouseMissingExactlyWhenTheResetDoesNotAnswerFFFFh) {
  Machine with(Named("vga-vesa", true));
  EXPECT_FALSE(MouseMissing(with));
  Machine without(Named("vga-vesa", false));
  EXPECT_TRUE(MouseMissing(without));
  // A driver that answers the reset with anything else counts as missing.
  Machine odd;
  // FFFEh differs from the expected answer in a single bit, so a test for merely non-zero AX would
  // fail here.
  platform::HandlerRegistration h = odd.vectors().Install([](platform::Registers& r) { r.ax = 0xFFFE; });
  odd.vectors().Set(0x33, h.address());
  EXPECT_TRUE(MouseMissing(odd));
}

TEST(StartUp, PanelWordMustBeTheFirstWordExactly) {
  struct Case {
    std::vector<std::string> words;
    bool given;
  } cases[] = {
      {{}, false},
      {{"TRELBIX"}, true},
      {{"TRELBIX", "more", "words"}, true},
      {{"TRELBIX more"}, true},  // one host argument, two DOS words
      {{" TRELBIX"}, true},
      {{std::string(126, 'x'), "TRELBIX"}, false},  // cut off at 127 characters
      {{"trelbix"}, false},
      {{"Trelbix"}, false},
      {{"TRELBIXX"}, false},
      {{"TRELBI"}, false},
      {{"other", "TRELBIX"}, false},
      {{""}, false},
  };
  // PanelWordGiven needs only the DOS command line, so no folder is mounted and no checks are run.
  for (const Case& c : cases) {
    Machine m;
    m.dos().SetCommandLine(c.words);
    // The empty list has no first word to print, hence the substitute label.
    EXPECT_EQ(PanelWordGiven(m.dos()), c.given) << (c.words.empty() ? "(none)" : c.words[0]);
  }
}

}  // namespace
}  // namespace reader
