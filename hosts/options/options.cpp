// ParseOptions: the common command line (host options, machine profile, drives, then DOS words).
#include "hosts/options/options.h"

#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "platform/bios/video_bios_rom.h"

#ifndef KLT_VERSION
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
  LaunchOptions options;
  std::string machine = "vga-vesa";
  std::optional<uint8_t> granularity_kb;
  std::optional<uint32_t> heap_bytes;
  std::optional<std::string> bios_id, bios_rom;
  bool no_mouse = false, no_1b = false, resident_vesa = false, no_sound_blaster = false;
};

// A refused value: the text after "bad value 'X' for --opt: ".
using Refusal = std::optional<std::string>;

struct Option {
  std::string_view name;
  std::string_view value;  // the value's name in --help; empty for a switch
  std::string_view help;
  std::function<Refusal(Pending&, const std::string&)> apply;
};

std::optional<long long> Number(const std::string& s) {
  long long v = 0;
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
    auto n = Number(v);
    if (!n || *n < lo || *n > hi)
      return "expected " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi);
    if constexpr (std::is_same_v<Owner, Pending>)
      p.*field = T(*n);
    else
      p.options.*field = T(*n);
    return std::nullopt;
  };
}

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
  auto letter = DriveLetter(std::string_view(v).substr(0, eq));
  if (eq == std::string::npos || !letter || eq + 1 == v.size())
    return std::string("expected D=DIR[,DIR2...]");
  std::vector<std::string> dirs;
  size_t pos = eq + 1;
  while (true) {
    size_t comma = v.find(',', pos);
    std::string dir = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) return "'" + dir + "' is not a folder";
    dirs.push_back(dir);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  std::erase_if(p.options.mounts, [&](const auto& m) { return m.first == *letter; });
  p.options.mounts.emplace_back(*letter, std::move(dirs));
  return std::nullopt;
}

Refusal MachineOption(Pending& p, const std::string& v) {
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
         if (p.options.host == HostKind::Auto) p.options.host = HostKind::Headless;
         return std::nullopt;
       }},
      {"--host", "sdl|terminal|headless", "the host to run in (default: the program's own)", HostOption},
      {"--scale", "N", "window scale factor (1 to 16)",
       Integer(1, 16, "a factor", &LaunchOptions::scale)},
      {"--integer-scaling", "", "scale the window by whole factors only",
       [](Pending& p, const std::string&) -> Refusal {
         p.options.integer_scaling = true;
         return std::nullopt;
       }},
      {"--fullscreen", "", "start in fullscreen (Alt+Enter toggles)",
       [](Pending& p, const std::string&) -> Refusal {
         p.options.fullscreen = true;
         return std::nullopt;
       }},
      {"--mouse", "relative|absolute", "how the host pointer drives the mouse (default: absolute in a window, relative in a terminal)",
       [](Pending& p, const std::string& v) -> Refusal {
         if (v != "relative" && v != "absolute") return std::string("expected relative or absolute");
         p.options.mouse_relative = v == "relative";
         p.options.mouse_mode_given = true;
         return std::nullopt;
       }},
      {"--volume", "PERCENT", "sound volume, 0 to 100 (default 100)",
       Integer(0, 100, "a percentage", &LaunchOptions::volume)},
      {"--no-audio", "", "open no sound device",
       [](Pending& p, const std::string&) -> Refusal {
         p.options.no_audio = true;
         return std::nullopt;
       }},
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
       "                                the disks of a floppy drive", MountOption},
      {"--drive", "D", "current drive at start (default C:, the working folder)",
       [](Pending& p, const std::string& v) -> Refusal {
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
  auto line = [&](std::string left, std::string_view help) {
    left = "  " + left;
    if (left.size() < 32) left.resize(32, ' ');
    else left += "\n" + std::string(32, ' ');
    s += left + std::string(help) + "\n";
  };
  for (const Option& o : Options())
    line(std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value)), o.help);
  line("--help", "show this text");
  line("--version", "show the version");
  if (!info.details.empty()) s += "\n" + info.details + (info.details.back() == '\n' ? "" : "\n");
  s += "\nExit codes of the launcher:\n"
       "  " + std::to_string(kUsageExit) + "   the command line was not understood, or the host cannot start\n"
       "  70   internal error\n"
       "  125  the script ran out before the program ended\n";
  return s;
}

}  // namespace

std::variant<LaunchOptions, OptionsExit> ParseOptions(const std::vector<std::string>& args,
                                                      const ProgramInfo& info) {
  Pending p;
  auto usage = [&](const std::string& text) {
    return OptionsExit{kUsageExit, info.name + ": " + text + " (try --help)"};
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.size() < 2 || word[0] != '-') break;  // the DOS command line begins
    if (word == "--help" || word == "-h") return OptionsExit{0, Help(info)};
    if (word == "--version") return OptionsExit{0, info.name + " " + KLT_VERSION + "\n"};
    size_t eq = word.find('=');
    std::string name = word.substr(0, eq);
    const Option* option = nullptr;
    for (const Option& o : Options())
      if (o.name == name) option = &o;
    if (!option) return usage("unknown option '" + name + "'");
    std::string value;
    if (option->value.empty()) {
      if (eq != std::string::npos) return usage("option '" + name + "' takes no value");
    } else if (eq != std::string::npos) {
      value = word.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return usage("option '" + name + "' needs a value");
    }
    if (Refusal r = option->apply(p, value))
      return usage("bad value '" + value + "' for " + name + ": " + *r);
  }
  p.options.dos_args.assign(args.begin() + std::ptrdiff_t(i), args.end());

  LaunchOptions& o = p.options;
  o.profile = *MachineProfile::Named(p.machine);
  if (p.granularity_kb) o.profile.vesa_granularity_kb = *p.granularity_kb;
  if (p.heap_bytes) o.profile.heap_bytes = *p.heap_bytes;
  if (p.bios_id) o.profile.video_bios_id = *p.bios_id;
  if (p.bios_rom) o.profile.video_bios_rom = *p.bios_rom;
  if (p.no_mouse) o.profile.mouse = false;
  if (p.no_1b) o.profile.vga_bios_1b = false;
  if (p.resident_vesa) o.profile.resident_vesa = true;
  if (p.no_sound_blaster) o.profile.sound_blaster = false;

  bool mounted = o.drive == 'C';
  for (const auto& m : o.mounts) mounted = mounted || m.first == o.drive;
  if (!mounted)
    return usage(std::string("drive ") + o.drive + ": is not mounted (use --mount " + o.drive +
                 "=DIR)");
  return o;
}

}  // namespace hosts
