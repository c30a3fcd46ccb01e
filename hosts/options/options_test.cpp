// Tests of the common command line: every option, its values, refusals, --help and --version.
#include "hosts/options/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <variant>

#include "platform/dos/temp_folder_test_support.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

using platform::MachineProfile;
using platform::TempFolder;
using platform::VideoCard;

// The fields go by position in ProgramInfo's declared order, so a field inserted there shifts
// these values. The name begins the expected error and version texts, and the help test looks for
// the exit code line given here as details.
const ProgramInfo kInfo{"klt93", "The reader.", "Exit codes:\n  1  no VESA BIOS\n", HostKind::Sdl, "", {}};

// For arguments that should be accepted. An exit is recorded as a failure with its text, and
// default options are returned, so a table loop goes on to its next row where a bare std::get
// would throw.
LaunchOptions Parse(const std::vector<std::string>& args) {
  auto r = ParseOptions(args, kInfo);
  if (auto* e = std::get_if<OptionsExit>(&r)) {
    ADD_FAILURE() << e->text;
    return {};
  }
  return std::get<LaunchOptions>(r);
}

// The reverse of Parse, for arguments that should end the program. If they are accepted, the
// failure is recorded here and the value returned has code 0 and no text, so a caller expecting a
// usage error fails on that too.
OptionsExit Exit(const std::vector<std::string>& args) {
  auto r = ParseOptions(args, kInfo);
  if (auto* e = std::get_if<OptionsExit>(&r)) return *e;
  ADD_FAILURE() << "accepted";
  return {};
}

// Each row is parsed from scratch and judged by its own predicate, so no option carries over to
// the next row. The row without arguments pins the defaults.
TEST(ParseOptions, EveryOptionSetsItsField) {
  // The folders and files are made before the table, because the parser refuses mounts of missing
  // folders and scripts or ROM images that do not exist.
  TempFolder a, b;
  a.Write("SCRIPT.TXT", "wait 10\n");
  a.Write("ROM.BIN", std::string(100, 'x'));
  std::string dir_a = a.path().string(), dir_b = b.path().string();
  std::string script = (a / "SCRIPT.TXT").string(), rom = (a / "ROM.BIN").string();
  struct Case {
    std::vector<std::string> args;
    // The predicates that compare paths capture the local strings by reference, which holds
    // because they are called only within this test.
    std::function<bool(const LaunchOptions&)> holds;
  } cases[] = {
      {{}, [](auto& o) {
         // The host stays Auto although kInfo names Sdl as its default host: the parser reports
         // that none was chosen and leaves the choice to its caller.
         return o.host == HostKind::Auto && o.profile.name == "vga-vesa" && o.drive == 'C' &&
                o.profile.mouse && o.profile.heap_bytes == MachineProfile::kDefaultHeapBytes &&
                o.scale == 0 && o.volume == 100 && o.dos_args.empty();
       }},
      {{"--headless"}, [](auto& o) { return o.host == HostKind::Headless; }},
      {{"--script", script}, [&](auto& o) { return o.host == HostKind::Headless && o.script == script; }},
      {{"--host", "terminal"}, [](auto& o) { return o.host == HostKind::Terminal; }},
      {{"--host=sdl"}, [](auto& o) { return o.host == HostKind::Sdl; }},
      {{"--machine", "vga-novesa"}, [](auto& o) { return !o.profile.vesa_in_rom && o.profile.video == VideoCard::Vga; }},
      {{"--machine", "ega"}, [](auto& o) { return o.profile.video == VideoCard::Ega; }},
      {{"--machine", "mda"}, [](auto& o) { return o.profile.video == VideoCard::Mda; }},
      {{"--no-mouse", "--machine", "cga"},  // order does not matter
       [](auto& o) { return !o.profile.mouse && o.profile.video == VideoCard::Cga; }},
      {{"--vesa-granularity", "0"}, [](auto& o) { return o.profile.vesa_granularity_kb == 0; }},
      {{"--vesa-granularity=4"}, [](auto& o) { return o.profile.vesa_granularity_kb == 4; }},
      {{"--no-vga-bios-1b"}, [](auto& o) { return !o.profile.vga_bios_1b; }},
      {{"--video-bios-id", "ACME VGA"}, [](auto& o) { return o.profile.video_bios_id == "ACME VGA"; }},
      {{"--video-bios-rom", rom}, [&](auto& o) { return o.profile.video_bios_rom == rom; }},
      {{"--resident-vesa"}, [](auto& o) { return o.profile.resident_vesa; }},
      {{"--no-sound-blaster"}, [](auto& o) { return !o.profile.sound_blaster; }},
      {{"--heap", "12345"}, [](auto& o) { return o.profile.heap_bytes == 12345; }},
      {{"--heap", "0"}, [](auto& o) { return o.profile.heap_bytes == 0; }},
      {{"--scale", "3"}, [](auto& o) { return o.scale == 3; }},
      {{"--integer-scaling", "--fullscreen"}, [](auto& o) { return o.integer_scaling && o.fullscreen; }},
      {{"--mouse", "relative"}, [](auto& o) { return o.mouse_relative; }},
      {{"--mouse", "absolute"}, [](auto& o) { return !o.mouse_relative; }},
      {{"--volume", "0"}, [](auto& o) { return o.volume == 0; }},
      {{"--no-audio"}, [](auto& o) { return o.no_audio; }},
      {{"--wav", "out.wav"}, [](auto& o) { return o.wav == "out.wav"; }},
      {{"--mount", "a=" + dir_a + "," + dir_b, "--drive", "A:"}, [&](auto& o) {
         // The lower-case letter is stored as 'A', the comma splits the value into two folders
         // kept in order, and "A:" is accepted with its colon. Drive A can be chosen here only
         // because it is mounted; without the mount it is a usage error.
         return o.drive == 'A' && o.mounts.size() == 1 && o.mounts[0].first == 'A' &&
                o.mounts[0].second == std::vector<std::string>{dir_a, dir_b};
       }},
      {{"--mount", "D=" + dir_a, "--mount", "D=" + dir_b}, [&](auto& o) {  // the later one wins
         // A second mount of the same letter replaces the whole folder list and does not add to
         // it, so one entry is left, holding dir_b.
         return o.mounts.size() == 1 && o.mounts[0].second[0] == dir_b;
       }},
      {{"--drive", "c"}, [](auto& o) { return o.drive == 'C'; }},
      // The DOS command line: after "--", or from the first word that is no option.
      {{"--headless", "TRELBIX", "--no-mouse"}, [](auto& o) {
         // TRELBIX ends the options, so the --no-mouse after it is passed on to DOS and the
         // profile keeps its mouse.
         return o.dos_args == std::vector<std::string>{"TRELBIX", "--no-mouse"} && o.profile.mouse;
       }},
      {{"--", "--headless"}, [](auto& o) {
         // The "--" itself is dropped and does not reach the DOS words. In the next row a lone "-"
         // is an ordinary word, not an unknown option.
         return o.dos_args == std::vector<std::string>{"--headless"} && o.host == HostKind::Auto;
       }},
      {{"-", "/?"}, [](auto& o) { return o.dos_args == std::vector<std::string>{"-", "/?"}; }},
  };
  for (const Case& c : cases) {
    // Joins the arguments so that a failure names its row, since the predicates themselves print
    // nothing.
    std::string joined;
    for (const auto& w : c.args) joined += w + " ";
    EXPECT_TRUE(c.holds(Parse(c.args))) << joined;
  }
}

// Messages are compared whole, so a change of wording in the parser has to be made here too.
// Limits are tried one step outside: 589824 is the largest heap, so 589825 and -1 are both
// refused. A scale of 0 is refused although it is the field's default, so the automatic scale
// comes only from leaving the option out.
TEST(ParseOptions, UnknownOptionsAndBadValuesAreUsageErrorsOfOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--x"}, "klt93: unknown option '--x' (try --help)"},
      {{"-x"}, "klt93: unknown option '-x' (try --help)"},
      {{"--heap"}, "klt93: option '--heap' needs a value (try --help)"},
      {{"--headless=yes"}, "klt93: option '--headless' takes no value (try --help)"},
      {{"--heap", "lots"},
       "klt93: bad value 'lots' for --heap: expected a number of bytes from 0 to 589824 (try --help)"},
      {{"--heap", "589825"},
       "klt93: bad value '589825' for --heap: expected a number of bytes from 0 to 589824 (try --help)"},
      {{"--heap", "-1"},
       "klt93: bad value '-1' for --heap: expected a number of bytes from 0 to 589824 (try --help)"},
      {{"--vesa-granularity", "65"},
       "klt93: bad value '65' for --vesa-granularity: expected a size in KB from 0 to 64 (try --help)"},
      {{"--machine", "tandy"},
       "klt93: bad value 'tandy' for --machine: expected one of vga-vesa, vga-novesa, ega, cga, mda (try --help)"},
      {{"--host", "x11"}, "klt93: bad value 'x11' for --host: expected sdl, terminal or headless (try --help)"},
      {{"--mouse", "fast"}, "klt93: bad value 'fast' for --mouse: expected relative or absolute (try --help)"},
      {{"--scale", "0"}, "klt93: bad value '0' for --scale: expected a factor from 1 to 16 (try --help)"},
      {{"--volume", "101"}, "klt93: bad value '101' for --volume: expected a percentage from 0 to 100 (try --help)"},
      {{"--mount", "C"}, "klt93: bad value 'C' for --mount: expected D=DIR[,DIR2...] (try --help)"},
      {{"--mount", "1=/"}, "klt93: bad value '1=/' for --mount: expected D=DIR[,DIR2...] (try --help)"},
      {{"--mount", "A=/no/such/dir"},
       "klt93: bad value 'A=/no/such/dir' for --mount: '/no/such/dir' is not a folder (try --help)"},
      {{"--drive", "AB"}, "klt93: bad value 'AB' for --drive: expected a drive letter (try --help)"},
      {{"--drive", "A"}, "klt93: drive A: is not mounted (use --mount A=DIR) (try --help)"},
      {{"--script", "/no/such/script"}, "klt93: bad value '/no/such/script' for --script: no such file (try --help)"},
      {{"--video-bios-rom", "/no/rom"}, "klt93: bad value '/no/rom' for --video-bios-rom: no such file (try --help)"},
  };
  for (const Case& c : cases) {
    OptionsExit e = Exit(c.args);
    // The message labels a failed code check, since the code is the same for all rows and would
    // not tell which one failed.
    EXPECT_EQ(e.code, kUsageExit) << c.message;
    EXPECT_EQ(e.text, c.message);
  }
}

TEST(ParseOptions, HelpNamesEveryOptionTheDetailsAndTheUsageExitCode) {
  // --help wins over its neighbours: the valid option before it does no harm, and the unknown one
  // after it is not reported as an error.
  OptionsExit e = Exit({"--no-mouse", "--help", "--bogus"});
  EXPECT_EQ(e.code, 0);
  // The words are matched as substrings, so the value names matter: a bare "--scale" would also be
  // found inside "--scaler".
  for (const char* word :
       {"Usage: klt93", "The reader.", "--headless", "--script FILE", "--host", "--machine NAME",
        "--vesa-granularity KB", "--no-mouse", "--no-vga-bios-1b", "--video-bios-id TEXT",
        "--video-bios-rom FILE", "--resident-vesa", "--no-sound-blaster", "--mount D=DIR",
        "--drive D", "--heap BYTES", "--wav FILE", "--scale N", "--integer-scaling",
        "--fullscreen", "--mouse relative|absolute", "--volume PERCENT", "--no-audio",
        "--version", "1  no VESA BIOS", "  64   the command line was not understood"})
    EXPECT_NE(e.text.find(word), std::string::npos) << word;
  EXPECT_EQ(Exit({"-h"}).code, 0);
  // After the options end, --help is a DOS word like any other.
  EXPECT_EQ(Parse({"WORD", "--help"}).dos_args.size(), 2u);
}

// The limit is 79 characters, which leaves the last of the 80 columns free. Width is counted in
// bytes.
TEST(ParseOptions, HelpFitsAnEightyColumnTerminal) {
  std::string text = Exit({"--help"}).text;
  size_t lines = 0;
  // Walks the text line by line. A last line without a newline ends at the text's size, and
  // stepping one past it stops the loop; a final newline adds no empty line. Both "ab\ncd" and
  // "ab\ncd\n" count as 2 lines.
  for (size_t at = 0; at < text.size(); ++lines) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
    at = end + 1;
  }
  // Without this an empty help text would pass, as the loop would have no line to measure.
  EXPECT_GT(lines, 40u);
}

TEST(ParseOptions, VersionNamesTheProgramAndTheProjectVersion) {
  OptionsExit e = Exit({"--version"});
  EXPECT_EQ(e.code, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // dot looked for next stands for a version number without pinning its value.
  EXPECT_EQ(e.text.rfind("klt93 ", 0), 0u);
  EXPECT_NE(e.text.find('.'), std::string::npos);
  EXPECT_EQ(e.text.back(), '\n');
}

// A settings file in a fresh folder, and the options parsed over it.
struct ConfigTest : testing::Test {
  // The test framework builds a new fixture object for each test, so no settings file is left over
  // from another one.
  TempFolder folder;
  std::string Write(const std::string& text) { return folder.Write("klt93.conf", text).string(); }
  std::variant<LaunchOptions, OptionsExit> With(const std::string& text, std::vector<std::string> args) {
    // The file option goes in front because the first DOS word ends the options; put at the end,
    // it could be taken for a DOS word.
    args.insert(args.begin(), {"--config", Write(text)});
    return ParseOptions(args, kInfo);
  }
};

TEST_F(ConfigTest, TheFileSetsWhatTheCommandLineDoesNotAndTheCommandLineWins) {
  fs::create_directory(folder / "mag");
  std::string mag = (folder / "mag").string();
  std::string file =
      "# my settings\n"
      "scale = 2\nscaler = linear\nvolume = 40\nfullscreen = true\nmouse-sensitivity = 150\n"
      "audio-latency = 30\nmount = D=" + mag + "\n"
      "[klt-install]\nvolume = 5\n"   // another program's section
      "[klt93]\ninteger-scaling = yes\n";
  // Three settings of the file are overridden: volume 40 becomes 80, linear becomes nearest, and
  // --windowed turns off the fullscreen the file asked for.
  auto r = With(file, {"--volume", "80", "--windowed", "--scaler", "nearest"});
  ASSERT_TRUE(std::holds_alternative<LaunchOptions>(r));
  const LaunchOptions& o = std::get<LaunchOptions>(r);
  EXPECT_EQ(o.scale, 2);
  EXPECT_EQ(o.volume, 80);
  EXPECT_EQ(o.scaler, "nearest");
  EXPECT_FALSE(o.fullscreen);
  EXPECT_TRUE(o.integer_scaling);
  EXPECT_EQ(o.mouse_sensitivity, 150);
  EXPECT_EQ(o.audio_latency_ms, 30);
  ASSERT_EQ(o.mounts.size(), 1u);
  EXPECT_EQ(o.mounts[0].first, 'D');
  // The volume under [klt-install] is passed over silently: a line in another program's section is
  // no misunderstood line.
  EXPECT_TRUE(o.config_warnings.empty());
  std::string path = (folder / "klt93.conf").string();
  EXPECT_EQ(o.sources.at("scale"), path + ":2");
  EXPECT_EQ(o.sources.at("volume"), "command line");
  // Sources go by the setting's name in the file, not by the option typed, so --windowed is
  // recorded under "fullscreen".
  EXPECT_EQ(o.sources.at("fullscreen"), "command line");
  EXPECT_EQ(o.sources.at("mount D"), path + ":8");
  EXPECT_EQ(o.sources.at("integer-scaling"), path + ":12");
}

TEST_F(ConfigTest, PrintConfigShowsEverySettingAndItsSource) {
  // fullscreen = false equals the default, yet its source must still be the file: the source tells
  // who set a value, not whether it differs.
  auto r = With("volume = 40\nfullscreen = false\n", {"--scale", "3", "--print-config"});
  ASSERT_TRUE(std::holds_alternative<OptionsExit>(r));
  const OptionsExit& e = std::get<OptionsExit>(r);
  EXPECT_EQ(e.code, 0);
  std::string path = (folder / "klt93.conf").string();
  // Fields at their unset value are printed as words: a latency of 0 and a mouse mode not given
  // both show as "auto". Each string is looked for on its own, so the layout stays free.
  for (const std::string& line : std::vector<std::string>{"scale = 3", "# command line", "volume = 40", "# " + path + ":1",
                           "fullscreen = false", "# " + path + ":2", "scaler = sharp", "# default",
                           "audio-latency = auto", "mouse = auto", "# settings file: " + path})
    EXPECT_NE(e.text.find(line), std::string::npos) << line << "\n" << e.text;
}

TEST_F(ConfigTest, LinesNotUnderstoodAreNamedAndChangeNothing) {
  // Four of the five lines are bad: out of range, not a setting, without a value, and not a yes or
  // no. Unlike on the command line, they do not end the program, and the good fifth line still
  // takes effect.
  auto r = With("volume = 400\nmachine = ega\nscale\nfullscreen = maybe\nscale = 2\n", {});
  ASSERT_TRUE(std::holds_alternative<LaunchOptions>(r));
  const LaunchOptions& o = std::get<LaunchOptions>(r);
  EXPECT_EQ(o.volume, 100);
  EXPECT_EQ(o.profile.name, "vga-vesa");  // the machine is no setting of the file
  EXPECT_EQ(o.scale, 2);
  ASSERT_EQ(o.config_warnings.size(), 4u);
  std::string path = (folder / "klt93.conf").string();
  // Warnings keep the order of the lines. They name the file and line, and give the setting
  // without dashes or the hint to try --help.
  EXPECT_EQ(o.config_warnings[0], path + ":1: bad value '400' for volume: expected a percentage from 0 to 100");
  EXPECT_NE(o.config_warnings[1].find(":2: 'machine' is no setting"), std::string::npos);
  // No file, or --no-config: the defaults.
  auto none = ParseOptions({"--no-config"}, kInfo);
  EXPECT_TRUE(std::get<LaunchOptions>(none).config_path.empty());
  // A settings file named outright must exist; a missing one is a usage error.
  EXPECT_EQ(std::get<OptionsExit>(ParseOptions({"--config", (folder / "none").string()}, kInfo)).code, kUsageExit);
}

TEST_F(ConfigTest, SavingSetsItsKeysAndKeepsEverythingElse) {
  std::string path = Write("# window\nscale = 2\nwindow = 800x600\n[klt-install]\nvolume = 5\n");
  // The window line is replaced where it stands. fullscreen has no line yet, so it is added at the
  // end of the program's own settings, before [klt-install]; at the very end of the file it would
  // belong to that other section.
  ASSERT_TRUE(UpdateConfig(path, {{"window", "1000x750"}, {"fullscreen", "true"}}));
  std::vector<uint8_t> saved = folder.Read("klt93.conf");
  EXPECT_EQ(std::string(saved.begin(), saved.end()),
            "# window\nscale = 2\nwindow = 1000x750\nfullscreen = true\n[klt-install]\nvolume = 5\n");
  // The folder "sub" does not exist yet, so saving has to create it along with the file. Reading
  // the result back shows that what is saved is also understood: 1440x1080 gives a width of 1440.
  fs::path fresh = folder / "sub" / "new.conf";
  ASSERT_TRUE(UpdateConfig(fresh, {{"window", "1440x1080"}}));
  auto r = ParseOptions({"--config", fresh.string()}, kInfo);
  EXPECT_EQ(std::get<LaunchOptions>(r).window_width, 1440);
}

TEST(DefaultConfigPath, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
  // the pointer is only compared with null, to tell whether the variable existed.
  std::string keep = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(DefaultConfigPath(), fs::path("/cfg/klt93/klt93.conf"));
  // The environment is shared by the whole test process, so it is put back: the old value if there
  // was one, otherwise no variable at all, which differs from an empty one.
  if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace hosts
