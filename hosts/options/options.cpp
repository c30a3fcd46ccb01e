// ParseOptions: the common command line (host options, machine profile, drives, then DOS words).
#include "hosts/options/options.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "platform/bios/video_bios_rom.h"

#ifndef KLT_VERSION
// Command-line words and a settings file are turned here into one LaunchOptions, or into an exit
// code with the text to print. A single table, Options(), describes each option once, and the
// command line, the settings file, the help text and the settings listing all work from it.
// ParseOptions first looks for the settings file, lets ReadConfig apply it to a Pending, then
// applies the command line to the same Pending, so later values replace earlier ones. Machine
// changes wait in Pending until the words are read and are then laid over the named profile.
// UpdateConfig goes the other way and writes chosen settings back into the file.
#define KLT_VERSION "unknown"
#endif

namespace hosts {

using platform::MachineProfile;
namespace video_rom = platform::video_rom;

namespace fs = std::filesystem;

namespace {

// What the options say about the machine, applied to the named profile once all are read,
// so that their order does not matter ("--no-mouse --machine ega" keeps the mouse off).
struct Pending {
  // Host and window settings are written straight into this object as they are read; the members
  // below it hold the changes to the machine.
  LaunchOptions options;
  std::string machine = "vga-vesa";
  // An optional left empty means the option was not given, so the value of the named profile
  // stays. A plain 0 could not say that, because 0 is an accepted granularity and heap size.
  std::optional<uint8_t> granularity_kb;
  std::optional<uint32_t> heap_bytes;
  std::optional<std::string> bios_id, bios_rom;
  bool no_mouse = false, no_1b = false, resident_vesa = false, no_sound_blaster = false;
};

// A refused value: the text after "bad value 'X' for --opt: ".
using Refusal = std::optional<std::string>;

// One row of the option table. An empty value makes the option a switch, which takes no "=..."
// part. A row with a show function may also appear in the settings file, and if it is a switch it
// needs a reset function too, because ReadConfig calls reset without checking it.
struct Option {
  std::string_view name;
  std::string_view value;  // the value's name in --help; empty for a switch
  std::string_view help;
  std::function<Refusal(Pending&, const std::string&)> apply;
  // Settings the file may hold: the value as --print-config and the file write it, and for a
  // switch, what "false" in the file does.
  std::function<std::string(const LaunchOptions&)> show = nullptr;
  std::function<void(Pending&)> reset = nullptr;
};

// Both words are among those ReadConfig accepts for a switch, so a printed value can be typed back
// into the file.
std::string YesNo(bool b) { return b ? "true" : "false"; }

template <typename T>
std::function<std::string(const LaunchOptions&)> Shown(T LaunchOptions::*field) {
  // The choice is made at compile time because std::to_string has no overload for a string, so the
  // branches that do not fit T must not be compiled.
  return [=](const LaunchOptions& o) {
    if constexpr (std::is_same_v<T, bool>)
      return YesNo(o.*field);
    else if constexpr (std::is_same_v<T, std::string>)
      return o.*field;
    else
      return std::to_string(o.*field);
  };
}

// The member is a template argument, so each switch gets a plain function that fits the table's
// apply column. The value is ignored, since a switch has none.
template <bool LaunchOptions::*field>
Refusal SetSwitch(Pending& p, const std::string&) {
  p.options.*field = true;
  return std::nullopt;
}
template <bool LaunchOptions::*field>
void ClearSwitch(Pending& p) {
  p.options.*field = false;
}

std::optional<long long> Number(const std::string& s) {
  long long v = 0;
  // The whole text has to be one decimal number: from_chars stops at the first character it cannot
  // use, so "12a" leaves end short of the text's end and is refused. Leading blanks and a plus
  // sign are refused as well, and a number too large for long long comes back as an error in ec.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// An integer in [lo, hi] stored in a field of the options or of what is pending, or a
// refusal naming the range.
template <typename Owner, typename T>
std::function<Refusal(Pending&, const std::string&)> Integer(long long lo, long long hi,
                                                             std::string what, T Owner::*field) {
  static_assert(std::is_same_v<Owner, Pending> || std::is_same_v<Owner, LaunchOptions>);
  return [=](Pending& p, const std::string& v) -> Refusal {
    // The range is checked on the wide type before the cast to T, so lo and hi must fit the field:
    // 0 to 64 fits the uint8_t of the granularity. For example --scale 17 is refused with
    // "expected a factor from 1 to 16", and the field keeps its earlier value.
    auto n = Number(v);
    if (!n || *n < lo || *n > hi)
      return "expected " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi);
    // The same helper serves fields of both structures. A field of LaunchOptions is reached
    // through p.options, one of Pending directly, and the machine options use the second way so
    // that they wait for the profile.
    if constexpr (std::is_same_v<Owner, Pending>)
      p.*field = T(*n);
    else
      p.options.*field = T(*n);
    return std::nullopt;
  };
}

// Takes "d", "D" or "D:" and gives 'D' for each. Mounts are stored and compared by this upper-case
// letter, so the spelling used on the command line does not matter. An empty or longer text gives
// nullopt.
std::optional<char> DriveLetter(std::string_view s) {
  if (s.size() == 2 && s[1] == ':') s.remove_suffix(1);
  if (s.size() != 1) return std::nullopt;
  char c = s[0];
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c;
}

Refusal MountOption(Pending& p, const std::string& v) {
  size_t eq = v.find('=');
  // Without an "=" the whole text is tried as a letter, which does no harm because the next test
  // refuses a missing "=" in any case.
  auto letter = DriveLetter(std::string_view(v).substr(0, eq));
  if (eq == std::string::npos || !letter || eq + 1 == v.size())
    return std::string("expected D=DIR[,DIR2...]");
  std::vector<std::string> dirs;
  size_t pos = eq + 1;
  // Splits the list at every comma, so a folder with a comma in its name cannot be given. For
  // "D=a,b" eq is 1, the first folder runs from 2 to the comma at 3, and the second starts at 4. A
  // trailing comma leaves an empty last name, which is refused.
  while (true) {
    size_t comma = v.find(',', pos);
    std::string dir = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) return "'" + dir + "' is not a folder";
    dirs.push_back(dir);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  // The earlier mount of this letter is dropped only after every folder has passed, so a refused
  // value leaves it in place. A mount on the command line thus replaces the one from the settings
  // file instead of adding disks to it.
  std::erase_if(p.options.mounts, [&](const auto& m) { return m.first == *letter; });
  p.options.mounts.emplace_back(*letter, std::move(dirs));
  return std::nullopt;
}

Refusal MachineOption(Pending& p, const std::string& v) {
  // Only names the profile table knows are kept, and ParseOptions relies on that when it looks the
  // name up again without a test.
  if (!MachineProfile::Named(v)) {
    std::string names;
    for (const std::string& n : MachineProfile::Names()) names += (names.empty() ? "" : ", ") + n;
    return "expected one of " + names;
  }
  p.machine = v;
  return std::nullopt;
}

Refusal HostOption(Pending& p, const std::string& v) {
  if (v == "sdl") p.options.host = HostKind::Sdl;
  else if (v == "terminal") p.options.host = HostKind::Terminal;
  else if (v == "headless") p.options.host = HostKind::Headless;
  else return std::string("expected sdl, terminal or headless");
  return std::nullopt;
}

// The table is built on the first call and never changes, so the pointers FindOption returns stay
// valid. The order of the rows is the order of the lines in the help and in the settings listing.
const std::vector<Option>& Options() {
  static const std::vector<Option> kOptions = {
      {"--headless", "", "no window and no sound; virtual time only",
       [](Pending& p, const std::string&) -> Refusal {
         p.options.host = HostKind::Headless;
         return std::nullopt;
       }},
      {"--script", "FILE", "run headless, taking input from the script FILE",
       [](Pending& p, const std::string& v) -> Refusal {
         std::error_code ec;
         if (!fs::is_regular_file(v, ec)) return std::string("no such file");
         p.options.script = v;
         // A script makes the run headless only while no host has been chosen. With --host
         // terminal on either side of --script, the terminal stays the host.
         if (p.options.host == HostKind::Auto) p.options.host = HostKind::Headless;
         return std::nullopt;
       }},
      {"--host", "sdl|terminal|headless", "the host to run in (default: the program's own)", HostOption},
      {"--scale", "N", "window size in steps of 800x600, 1 to 16 (default: the largest\n"
       "                                the screen holds; a larger one is lowered to it)",
       Integer(1, 16, "a factor", &LaunchOptions::scale),
       [](const LaunchOptions& o) { return o.scale ? std::to_string(o.scale) : std::string("auto"); }},
      {"--window", "WxH", "window size in pixels (what --save-config remembers)",
       [](Pending& p, const std::string& v) -> Refusal {
         size_t x = v.find('x');
         // For "800x600" x is 3, which gives 800 and 600. Without an "x" the height is read from
         // an empty text, which is no number, so the value is refused; so is "800x600x2", because
         // "600x2" is not a whole number.
         auto w = Number(v.substr(0, x)), h = Number(x == std::string::npos ? "" : v.substr(x + 1));
         if (!w || !h || *w < 160 || *h < 120 || *w > 16384 || *h > 16384)
           return std::string("expected WIDTHxHEIGHT from 160x120 to 16384x16384");
         p.options.window_width = int(*w);
         p.options.window_height = int(*h);
         return std::nullopt;
       },
       [](const LaunchOptions& o) {
         // A width of 0 means that no size was given, which the accepted minimum of 160 keeps
         // apart from a real size.
         return o.window_width ? std::to_string(o.window_width) + "x" + std::to_string(o.window_height)
                               : std::string("auto");
       }},
      {"--scaler", "nearest|sharp|linear", "how the screen is scaled (default sharp: whole\n"
       "                                factors, then one smooth step to the window)",
       [](Pending& p, const std::string& v) -> Refusal {
         if (v != "nearest" && v != "sharp" && v != "linear")
           return std::string("expected nearest, sharp or linear");
         p.options.scaler = v;
         return std::nullopt;
       },
       Shown(&LaunchOptions::scaler)},
      {"--integer-scaling", "", "scale the window by whole factors only",
       SetSwitch<&LaunchOptions::integer_scaling>, Shown(&LaunchOptions::integer_scaling),
       ClearSwitch<&LaunchOptions::integer_scaling>},
      {"--fullscreen", "", "start in fullscreen (Alt+Enter toggles)",
       SetSwitch<&LaunchOptions::fullscreen>, Shown(&LaunchOptions::fullscreen),
       ClearSwitch<&LaunchOptions::fullscreen>},
      {"--windowed", "", "start in a window (over fullscreen = true in the settings file)",
       [](Pending& p, const std::string&) -> Refusal {
         p.options.fullscreen = false;
         return std::nullopt;
       }},
      {"--mouse", "relative|absolute", "how the host pointer drives the mouse (default: absolute in a window, relative in a terminal)",
       [](Pending& p, const std::string& v) -> Refusal {
         if (v != "relative" && v != "absolute") return std::string("expected relative or absolute");
         p.options.mouse_relative = v == "relative";
         // The flag tells a chosen mode from the default, which differs between window and
         // terminal and so cannot be settled here.
         p.options.mouse_mode_given = true;
         return std::nullopt;
       },
       [](const LaunchOptions& o) {
         return o.mouse_mode_given ? std::string(o.mouse_relative ? "relative" : "absolute")
                                   : std::string("auto");
       }},
      {"--mouse-sensitivity", "PERCENT", "speed of the relative mouse, 10 to 1000 (default 100)",
       Integer(10, 1000, "a percentage", &LaunchOptions::mouse_sensitivity),
       Shown(&LaunchOptions::mouse_sensitivity)},
      {"--volume", "PERCENT", "sound volume, 0 to 100 (default 100)",
       Integer(0, 100, "a percentage", &LaunchOptions::volume), Shown(&LaunchOptions::volume)},
      {"--audio-latency", "MS", "sound kept queued, 5 to 500 ms (default: two sound buffers, about 43 ms)",
       Integer(5, 500, "milliseconds", &LaunchOptions::audio_latency_ms),
       [](const LaunchOptions& o) {
         return o.audio_latency_ms ? std::to_string(o.audio_latency_ms) : std::string("auto");
       }},
      {"--audio-device", "NAME", "the sound device to open (default: the system's)",
       [](Pending& p, const std::string& v) -> Refusal {
         p.options.audio_device = v;
         return std::nullopt;
       },
       [](const LaunchOptions& o) { return o.audio_device.empty() ? std::string("default") : o.audio_device; }},
      {"--no-audio", "", "open no sound device",
       SetSwitch<&LaunchOptions::no_audio>, Shown(&LaunchOptions::no_audio),
       ClearSwitch<&LaunchOptions::no_audio>},
      {"--save-config", "", "remember the window's size and fullscreen at exit in the\n"
       "                                settings file",
       SetSwitch<&LaunchOptions::save_config>},
      {"--config", "FILE", "read the settings from FILE (default\n"
       "                                $XDG_CONFIG_HOME/klt93/klt93.conf)",
       [](Pending&, const std::string&) -> Refusal { return std::nullopt; }},  // read first
      {"--no-config", "", "read no settings file",
       [](Pending&, const std::string&) -> Refusal { return std::nullopt; }},
      {"--print-config", "", "show the settings in effect and where each came from",
       [](Pending&, const std::string&) -> Refusal { return std::nullopt; }},
      {"--wav", "FILE", "record the sound output into the WAV file FILE",
       [](Pending& p, const std::string& v) -> Refusal {
         if (v.empty()) return std::string("expected a file name");
         p.options.wav = v;
         return std::nullopt;
       }},
      {"--machine", "NAME", "vga-vesa (default), vga-novesa, ega, cga or mda", MachineOption},
      {"--vesa-granularity", "KB", "VESA window granularity in KB (default 64)",
       Integer(0, 64, "a size in KB", &Pending::granularity_kb)},
      {"--resident-vesa", "", "a resident driver answers the VESA calls",
       [](Pending& p, const std::string&) -> Refusal {
         p.resident_vesa = true;
         return std::nullopt;
       }},
      {"--no-vga-bios-1b", "", "the video BIOS lacks function 1Bh",
       [](Pending& p, const std::string&) -> Refusal {
         p.no_1b = true;
         return std::nullopt;
       }},
      {"--video-bios-id", "TEXT", "text placed in the video BIOS ROM",
       [](Pending& p, const std::string& v) -> Refusal {
         if (v.size() > 1024) return std::string("expected at most 1024 characters");
         p.bios_id = v;
         return std::nullopt;
       }},
      {"--video-bios-rom", "FILE", "a file of at most 32 KB that becomes the video BIOS ROM",
       [](Pending& p, const std::string& v) -> Refusal {
         std::error_code ec;
         if (!fs::is_regular_file(v, ec)) return std::string("no such file");
         // file_size reports failure through ec, so the size is taken first and ec is looked at
         // after it; a file that vanished since the check above is refused too.
         if (fs::file_size(v, ec) > video_rom::kFileMax || ec)
           return "expected a file of at most " + std::to_string(video_rom::kFileMax) + " bytes";
         p.bios_rom = v;
         return std::nullopt;
       }},
      {"--no-mouse", "", "no mouse driver is loaded",
       [](Pending& p, const std::string&) -> Refusal {
         p.no_mouse = true;
         return std::nullopt;
       }},
      {"--no-sound-blaster", "", "no Sound Blaster card is fitted",
       [](Pending& p, const std::string&) -> Refusal {
         p.no_sound_blaster = true;
         return std::nullopt;
       }},
      {"--heap", "BYTES", "size of the DOS heap (default 400000)",
       Integer(0, MachineProfile::kMaxHeapBytes, "a number of bytes", &Pending::heap_bytes)},
      {"--mount", "D=DIR[,DIR2...]",
       "drive D on a host folder; several folders are\n"
       "                                the disks of a floppy drive", MountOption,
       [](const LaunchOptions&) { return std::string(); }},
      {"--drive", "D", "current drive at start (default C:, the working folder)",
       [](Pending& p, const std::string& v) -> Refusal {
         // Whether the drive is mounted is not asked here, because its --mount may still follow;
         // ParseOptions checks it once all words are read.
         auto letter = DriveLetter(v);
         if (!letter) return std::string("expected a drive letter");
         p.options.drive = *letter;
         return std::nullopt;
       }},
  };
  return kOptions;
}

std::string Help(const ProgramInfo& info) {
  std::string s = "Usage: " + info.name + " [OPTIONS] [--] [DOS COMMAND LINE]\n";
  if (!info.summary.empty()) s += info.summary + "\n";
  s += "\nOptions (the first word that is not an option, or --, ends them):\n";
  // An option and its help, the help's words wrapped to end before column 80.
  auto line = [&](std::string left, std::string_view help) {
    // The help column begins after 32 characters and lines end by column 79. An option text that
    // leaves no blank before that column gets a line of its own, with the help starting on the
    // next.
    constexpr size_t kIndent = 32, kWidth = 79;
    left = "  " + left;
    if (left.size() < kIndent) left.resize(kIndent, ' ');
    else left += "\n" + std::string(kIndent, ' ');
    size_t column = kIndent;
    bool first = true;
    for (size_t at = 0; at < help.size();) {
      // Runs of blanks and line breaks count as one separator, so the breaks and padding written
      // into the table's help texts vanish and the words are wrapped afresh.
      at = help.find_first_not_of(" \n", at);
      if (at == std::string_view::npos) break;
      size_t end = std::min(help.size(), help.find_first_of(" \n", at));
      std::string_view word = help.substr(at, end - at);
      // The 1 is the blank before the word. From column 70 a word of 8 letters ends at 79 and
      // still fits, while one of 9 moves to the next line. The first word of a line is placed
      // whatever its length, so an overlong word cannot cause an endless run of empty lines.
      if (!first && column + 1 + word.size() > kWidth) {
        left += "\n" + std::string(kIndent, ' ');
        column = kIndent;
        first = true;
      }
      if (!first) left += ' ', ++column;
      left += word;
      column += word.size();
      first = false;
      at = end;
    }
    s += left + "\n";
  };
  for (const Option& o : Options())
    line(std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value)), o.help);
  line("--help", "show this text");
  line("--version", "show the version");
  // A line break is added only when the details do not end with one, so that the exit codes follow
  // after exactly one blank line.
  if (!info.details.empty()) s += "\n" + info.details + (info.details.back() == '\n' ? "" : "\n");
  s += "\nExit codes of the launcher:\n"
       "  " + std::to_string(kUsageExit) + "   the command line was not understood, or the host cannot start\n"
       "  70   internal error\n"
       "  125  the script ran out before the program ended\n";
  return s;
}

// The name includes its dashes and has to match in full; abbreviations are not recognised. Returns
// nullptr for an unknown name, which also covers --help and --version, as these are not in the
// table.
const Option* FindOption(std::string_view name) {
  for (const Option& o : Options())
    if (o.name == name) return &o;
  return nullptr;
}

// The key a setting's source is kept under: the option's name, a mount's with its drive.
std::string SourceKey(const Option& option, const std::string& value) {
  std::string key(option.name.substr(2));
  // Each drive has its own source: "d=/disk" gives the key "mount D". The letter is put in upper
  // case because PrintConfig builds its key from the stored letter, which DriveLetter has already
  // raised.
  if (key == "mount" && !value.empty()) key += std::string(" ") + char(std::toupper(static_cast<unsigned char>(value[0])));
  return key;
}

std::string Trim(std::string_view s) {
  // The carriage return is among the blanks, so a file with CR LF line ends reads the same:
  // "volume = 50\r" becomes "volume = 50". A text of blanks alone gives an empty string, and the
  // test for npos keeps substr from throwing on it.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

// Reads the settings file into `p`: "key = value" lines, "#" and ";" comments, and sections:
// keys before the first section are for every program, a "[NAME]" section for that program
// alone. A line not understood becomes a warning and changes nothing.
void ReadConfig(Pending& p, const fs::path& path, const ProgramInfo& info) {
  std::ifstream in(path);
  // A file that cannot be opened is no error at this point: the default file need not exist, and
  // ParseOptions itself refuses a missing file named with --config.
  if (!in) return;
  p.options.config_path = path.string();
  std::string line;
  int number = 0;
  bool ours = true;
  while (std::getline(in, line)) {
    ++number;
    std::string where = path.string() + ":" + std::to_string(number);
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text.front() == '[') {
      // A header without its closing bracket matches no program, so the keys below it are passed
      // over until the next header. A program's section may occur more than once, and each one
      // counts.
      ours = text.back() == ']' && Trim(std::string_view(text).substr(1, text.size() - 2)) == info.name;
      continue;
    }
    if (!ours) continue;
    size_t eq = text.find('=');
    std::string key = Trim(std::string_view(text).substr(0, eq));
    std::string value = eq == std::string::npos ? "" : Trim(std::string_view(text).substr(eq + 1));
    const Option* option = FindOption("--" + key);
    // The show function decides what the file may hold. Options such as --script and --machine
    // have none, so their keys bring a warning even though the command line knows them. A line
    // without "=" ends here too, with its whole text as the key.
    if (eq == std::string::npos || !option || !option->show) {
      p.options.config_warnings.push_back(where + ": '" + key + "' is no setting (see --help; " +
                                          "window, sound and mouse options and mount)");
      continue;
    }
    Refusal r;
    if (option->value.empty()) {
      // A switch needs both directions in the file, since a program's own section may have to turn
      // off what the common part turned on.
      if (value == "true" || value == "yes" || value == "on" || value == "1")
        r = option->apply(p, "");
      else if (value == "false" || value == "no" || value == "off" || value == "0")
        option->reset(p);
      else
        r = std::string("expected true or false");
    } else {
      r = option->apply(p, value);
    }
    if (r) {
      p.options.config_warnings.push_back(where + ": bad value '" + value + "' for " + key + ": " + *r);
      continue;
    }
    // Noted only for a value that was accepted, so after a refused line the source still names the
    // place the value in effect came from. When a key is repeated, the last accepted line wins.
    p.options.sources[SourceKey(*option, value)] = where;
  }
}

std::string PrintConfig(const LaunchOptions& o) {
  std::string s = "# settings file: " + (o.config_path.empty() ? std::string("none read") : o.config_path) + "\n";
  auto source = [&](const std::string& key) {
    auto it = o.sources.find(key);
    return it == o.sources.end() ? std::string("default") : it->second;
  };
  for (const Option& option : Options()) {
    // Mounts are left out here because their number varies; the loop below prints one line for
    // each mounted drive.
    if (!option.show || option.name == "--mount") continue;
    std::string key(option.name.substr(2));
    std::string line = key + " = " + option.show(o);
    // Short lines are padded so that the sources line up: "volume = 100" has 12 characters and
    // gets 20 blanks. A longer line is kept whole and its source simply follows it.
    if (line.size() < 32) line.resize(32, ' ');
    s += line + " # " + source(key) + "\n";
  }
  for (const auto& [drive, folders] : o.mounts) {
    std::string line = std::string("mount = ") + drive + "=";
    for (size_t i = 0; i < folders.size(); ++i) line += (i ? "," : "") + folders[i];
    if (line.size() < 32) line.resize(32, ' ');
    s += line + " # " + source(std::string("mount ") + drive) + "\n";
  }
  return s;
}

}  // namespace

fs::path DefaultConfigPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // Only an absolute path is taken from the variable; an unset, empty or relative one falls back
  // to .config in the home folder, or in the working folder when HOME is unset or empty.
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".config";
  }
  return base / "klt93" / "klt93.conf";
}

// Rewrites only the lines of the given keys and keeps the others, comments and program sections
// included, in their order. Returns false when the new file could not be written or put in place.
bool UpdateConfig(const fs::path& path,
                  const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> lines;
  {
    // The inner block closes the file before it is replaced below. A missing file simply gives no
    // lines, and the settings are then added to an empty list.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  for (const auto& [key, value] : settings) {
    bool done = false;
    for (std::string& line : lines) {
      std::string text = Trim(line);
      if (text.empty() || text[0] == '[') {
        if (!text.empty()) break;  // only the part before the first section is for everyone
        continue;
      }
      size_t eq = text.find('=');
      // The whole trimmed key is compared, so a line such as "#window = 800x600" has the key
      // "#window" and stays a comment.
      if (eq != std::string::npos && Trim(std::string_view(text).substr(0, eq)) == key) {
        line = key + " = " + value;
        done = true;
        break;
      }
    }
    if (!done) {
      size_t at = 0;  // before the first section
      while (at < lines.size() && Trim(lines[at]).rfind('[', 0) != 0) ++at;
      // A new key has to stand before the first section, or it would apply to that program alone.
      // With no section in the file, at ends at the line count and the key is appended.
      lines.insert(lines.begin() + std::ptrdiff_t(at), key + " = " + value);
    }
  }
  std::error_code ec;
  // The error is not looked at here: if the folder could not be made, the new file cannot be
  // opened and the flush below reports the failure.
  fs::create_directories(path.parent_path(), ec);
  // The text goes to a neighbouring file that is then renamed over the old one, so a failed write,
  // such as on a full disk, leaves the previous settings as they were.
  fs::path temp = path;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
    if (!out.flush()) return false;
  }
  fs::rename(temp, path, ec);
  return !ec;
}

// Gives either the finished options or an OptionsExit, which holds the code and the text to print,
// with code 0 for help, version and the settings listing. The first mistake on the command line
// ends the parsing, whereas mistakes in the settings file are collected as warnings and the run
// goes on.
std::variant<LaunchOptions, OptionsExit> ParseOptions(const std::vector<std::string>& args,
                                                      const ProgramInfo& info) {
  Pending p;
  auto usage = [&](const std::string& text) {
    return OptionsExit{kUsageExit, info.name + ": " + text + " (try --help)"};
  };
  // The settings file first, so that the command line wins.
  std::optional<fs::path> config = DefaultConfigPath();
  // A first pass that looks only for the settings file, stopping where the options end. If
  // --config and --no-config both occur, the later one wins. Mistakes are ignored here, because
  // the second pass meets the same words and reports them.
  for (size_t k = 0; k < args.size() && args[k] != "--" && args[k].size() >= 2 && args[k][0] == '-'; ++k) {
    if (args[k] == "--no-config") config.reset();
    if (args[k] == "--config" && k + 1 < args.size()) config = args[k + 1];
    if (args[k].rfind("--config=", 0) == 0) config = args[k].substr(9);
    const Option* o = FindOption(args[k].substr(0, args[k].find('=')));
    // The value word is skipped so that it is not taken for an option: in "--wav --no-config" the
    // second word is a file name.
    if (o && !o->value.empty() && args[k].find('=') == std::string::npos) ++k;  // its value
  }
  if (config) ReadConfig(p, *config, info);
  bool print_config = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    // A lone "-" counts as a DOS word, and so does everything after the first word that is no
    // option, even if it starts with a dash.
    if (word.size() < 2 || word[0] != '-') break;  // the DOS command line begins
    if (word == "--help" || word == "-h") return OptionsExit{0, Help(info)};
    if (word == "--version") return OptionsExit{0, info.name + " " + KLT_VERSION + "\n"};
    if (word == "--print-config") print_config = true;
    // The split is at the first "=", so "--mount=D=/disk" gives the name --mount and the value
    // "D=/disk".
    size_t eq = word.find('=');
    std::string name = word.substr(0, eq);
    const Option* option = FindOption(name);
    if (!option) return usage("unknown option '" + name + "'");
    std::string value;
    if (option->value.empty()) {
      if (eq != std::string::npos) return usage("option '" + name + "' takes no value");
    } else if (eq != std::string::npos) {
      value = word.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value whatever it looks like, in step with the skip in the
      // first pass.
      value = args[++i];
    } else {
      return usage("option '" + name + "' needs a value");
    }
    if (name == "--config") {
      std::error_code ec;
      // The file was already read before this loop, and ReadConfig passes over one it cannot open;
      // this check turns a mistyped name into a usage error.
      if (!fs::is_regular_file(value, ec)) return usage("bad value '" + value + "' for --config: no such file");
    }
    if (Refusal r = option->apply(p, value))
      return usage("bad value '" + value + "' for " + name + ": " + *r);
    p.options.sources[SourceKey(*option, value)] = "command line";
    // The listing has a line for fullscreen but none for windowed, so the source has to be noted
    // under the key that is printed.
    if (name == "--windowed") p.options.sources["fullscreen"] = "command line";
  }
  // After "--" the index already stands past it, so the marker itself does not reach the DOS
  // command line.
  p.options.dos_args.assign(args.begin() + std::ptrdiff_t(i), args.end());

  LaunchOptions& o = p.options;
  // The named profile is copied first and the single changes laid over it; the other way round the
  // copy would wipe them out. The name needs no test, as it is the default or one that
  // MachineOption accepted.
  o.profile = *MachineProfile::Named(p.machine);
  if (p.granularity_kb) o.profile.vesa_granularity_kb = *p.granularity_kb;
  if (p.heap_bytes) o.profile.heap_bytes = *p.heap_bytes;
  if (p.bios_id) o.profile.video_bios_id = *p.bios_id;
  if (p.bios_rom) o.profile.video_bios_rom = *p.bios_rom;
  if (p.no_mouse) o.profile.mouse = false;
  if (p.no_1b) o.profile.vga_bios_1b = false;
  if (p.resident_vesa) o.profile.resident_vesa = true;
  if (p.no_sound_blaster) o.profile.sound_blaster = false;

  // C: passes without a mount because it falls back to the working folder. Any other start drive
  // needs one, from the file or the command line: "--drive D" alone ends with a usage error.
  bool mounted = o.drive == 'C';
  for (const auto& m : o.mounts) mounted = mounted || m.first == o.drive;
  if (!mounted)
    return usage(std::string("drive ") + o.drive + ": is not mounted (use --mount " + o.drive +
                 "=DIR)");
  // The listing comes last, so it shows the merged result of file and command line, and a command
  // line with mistakes gives its error instead.
  if (print_config) return OptionsExit{0, PrintConfig(o)};
  return o;
}

}  // namespace hosts
