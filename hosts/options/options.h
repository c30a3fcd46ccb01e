// LaunchOptions: the common command line of every program (host options, then DOS words).
#pragma once

#include <filesystem>
#include <functional>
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
  int scale = 1;                                              // --scale N
  bool integer_scaling = false;                               // --integer-scaling
  bool fullscreen = false;                                    // --fullscreen
  bool mouse_relative = false;                                // --mouse relative|absolute
  bool mouse_mode_given = false;                              // --mouse was on the line
  int volume = 100;                                           // --volume PERCENT
  bool no_audio = false;                                      // --no-audio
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
std::variant<LaunchOptions, OptionsExit> ParseOptions(const std::vector<std::string>& args,
                                                      const ProgramInfo& info);

}  // namespace hosts
