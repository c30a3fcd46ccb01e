// LaunchOptions: the common command line of every program (host options, then DOS words).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/machine_options.h"

namespace hosts {

enum class HostKind { Auto, Sdl, Terminal, Headless };

// The machine's options (profile, mounts, drive, DOS words) and the host's.
struct LaunchOptions : platform::MachineOptions {
  HostKind host = HostKind::Auto;
  std::string script;                                         // --script FILE
  std::string wav;                                            // --wav FILE
  int scale = 0;                  // --scale N; 0 = the largest whole factor the screen holds
  std::string scaler = "sharp";   // --scaler nearest|sharp|linear
  int window_width = 0, window_height = 0;  // --window WxH (what --save-config remembers)
  bool integer_scaling = false;   // --integer-scaling
  bool fullscreen = false;        // --fullscreen, --windowed
  bool mouse_relative = false;    // --mouse relative|absolute
  bool mouse_mode_given = false;  // --mouse was given
  int mouse_sensitivity = 100;    // --mouse-sensitivity PERCENT (relative mode)
  int volume = 100;               // --volume PERCENT
  int audio_latency_ms = 0;       // --audio-latency MS; 0 = one 70 Hz frame (two buffers at least)
  std::string audio_device;       // --audio-device NAME; empty = the default device
  bool no_audio = false;          // --no-audio
  bool save_config = false;       // --save-config: remember window size and fullscreen
  // The settings file read ($XDG_CONFIG_HOME/klt93/klt93.conf, or --config FILE), where each
  // setting came from ("default", "FILE:LINE", "command line"; mounts as "mount C"), and the
  // lines of the file that were not understood (said on stderr, then skipped).
  std::string config_path;
  std::map<std::string, std::string> sources;
  std::vector<std::string> config_warnings;
};

struct ProgramInfo {
  std::string name;     // "klt93"
  std::string summary;  // one line for --help
  std::string details;  // further --help text (exit codes, the program's own words)
  // The host when none is chosen: the reader opens a window, the installer a terminal,
  // the probe shows nothing.
  HostKind default_host = HostKind::Sdl;
  // When set (the reader: "KLT.LIB"), a first DOS word that names an existing folder, or
  // this file in one, mounts that folder as C: instead (unless C: is mounted explicitly).
  std::string folder_file;
  // One line for stderr on why the program ended with `code`, given the host folder of the
  // drive it ran on; empty when the code needs no words. Printed when started directly.
  std::function<std::string(int code, const std::filesystem::path& folder)> explain_exit;
};

// Usage errors end with this code, which none of the programs' own codes uses.
inline constexpr int kUsageExit = 64;

// Either the options, or an exit: --help/--version (code 0, text for stdout) or a usage
// error (kUsageExit, a one-line message for stderr).
struct OptionsExit {
  int code;
  std::string text;
};
// $XDG_CONFIG_HOME/klt93/klt93.conf (default ~/.config/klt93/klt93.conf).
std::filesystem::path DefaultConfigPath();

// Sets `key = value` lines in the settings file (replacing the key's line where there is one,
// appending otherwise, keeping every other line and comment). False when it cannot be written.
bool UpdateConfig(const std::filesystem::path& path,
                  const std::vector<std::pair<std::string, std::string>>& settings);

// The command line, over the settings file: the file's settings first, then the command line,
// which wins. --print-config ends with the effective settings and their sources on stdout.
std::variant<LaunchOptions, OptionsExit> ParseOptions(const std::vector<std::string>& args,
                                                      const ProgramInfo& info);

}  // namespace hosts
