// Tests of the common command line: every option, its values, refusals, --help and --version.
#include "hosts/options/options.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/dos/temp_folder_test_support.h"

namespace hosts {
namespace {

using platform::MachineProfile;
using platform::TempFolder;
using platform::VideoCard;

const ProgramInfo kInfo{"klt93", "The reader.", "Exit codes:\n  1  no VESA BIOS\n", HostKind::Sdl, "", {}};

LaunchOptions Parse(const std::vector<std::string>& args) {
  auto r = ParseOptions(args, kInfo);
  if (auto* e = std::get_if<OptionsExit>(&r)) {
    ADD_FAILURE() << e->text;
    return {};
  }
  return std::get<LaunchOptions>(r);
}

OptionsExit Exit(const std::vector<std::string>& args) {
  auto r = ParseOptions(args, kInfo);
  if (auto* e = std::get_if<OptionsExit>(&r)) return *e;
  ADD_FAILURE() << "accepted";
  return {};
}

TEST(ParseOptions, EveryOptionSetsItsField) {
  TempFolder a, b;
  a.Write("SCRIPT.TXT", "wait 10\n");
  a.Write("ROM.BIN", std::string(100, 'x'));
  std::string dir_a = a.path().string(), dir_b = b.path().string();
  std::string script = (a / "SCRIPT.TXT").string(), rom = (a / "ROM.BIN").string();
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const LaunchOptions&)> holds;
  } cases[] = {
      {{}, [](auto& o) {
         return o.host == HostKind::Auto && o.profile.name == "vga-vesa" && o.drive == 'C' &&
                o.profile.mouse && o.profile.heap_bytes == MachineProfile::kDefaultHeapBytes &&
                o.scale == 1 && o.volume == 100 && o.dos_args.empty();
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
         return o.drive == 'A' && o.mounts.size() == 1 && o.mounts[0].first == 'A' &&
                o.mounts[0].second == std::vector<std::string>{dir_a, dir_b};
       }},
      {{"--mount", "D=" + dir_a, "--mount", "D=" + dir_b}, [&](auto& o) {  // the later one wins
         return o.mounts.size() == 1 && o.mounts[0].second[0] == dir_b;
       }},
      {{"--drive", "c"}, [](auto& o) { return o.drive == 'C'; }},
      // The DOS command line: after "--", or from the first word that is no option.
      {{"--headless", "TRELBIX", "--no-mouse"}, [](auto& o) {
         return o.dos_args == std::vector<std::string>{"TRELBIX", "--no-mouse"} && o.profile.mouse;
       }},
      {{"--", "--headless"}, [](auto& o) {
         return o.dos_args == std::vector<std::string>{"--headless"} && o.host == HostKind::Auto;
       }},
      {{"-", "/?"}, [](auto& o) { return o.dos_args == std::vector<std::string>{"-", "/?"}; }},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& w : c.args) joined += w + " ";
    EXPECT_TRUE(c.holds(Parse(c.args))) << joined;
  }
}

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
    EXPECT_EQ(e.code, kUsageExit) << c.message;
    EXPECT_EQ(e.text, c.message);
  }
}

TEST(ParseOptions, HelpNamesEveryOptionTheDetailsAndTheUsageExitCode) {
  OptionsExit e = Exit({"--no-mouse", "--help", "--bogus"});
  EXPECT_EQ(e.code, 0);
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

TEST(ParseOptions, VersionNamesTheProgramAndTheProjectVersion) {
  OptionsExit e = Exit({"--version"});
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.text.rfind("klt93 ", 0), 0u);
  EXPECT_NE(e.text.find('.'), std::string::npos);
  EXPECT_EQ(e.text.back(), '\n');
}

}  // namespace
}  // namespace hosts
