// RunProgram: what every program's main does: parse the common command line, build the
// machine and the host, run the program, give the terminal/window back, return the code.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>

#include "hosts/options/options.h"
#include "platform/machine.h"

namespace hosts {

// What a program may ask of its host beyond the command line.
struct HostSettings {
  std::string window_title;  // the SDL window's title; the program's name when empty
  // When set, gives the window's title from the run's options (the reader names the
  // magazine it will open); asked only when a window opens, and used when not empty.
  std::function<std::string(const hosts::LaunchOptions&)> window_title_for;
};

// Runs `program` on a machine of the chosen profile under the chosen host. Prints the
// program's run-time error report to stderr and its standard output after the host has
// restored the terminal. Returns the exit code (0 when the program returns normally).
//
// Exit codes of the launcher itself: kUsageExit (64) for a usage error, an unreadable or
// malformed script, a machine that cannot be built, or a host that cannot start (no
// display, no terminal); 125 when the script has run out; 0 when the user closes the window
// or presses Ctrl+C; 70 for an internal error.
// The host folder drive `drive` is on: its first mounted folder, or the working folder.
std::filesystem::path DriveFolder(const hosts::LaunchOptions& options, char drive);
// When the program takes a folder (ProgramInfo::folder_file) and C: is not mounted
// explicitly: a first DOS word that is an existing folder, or that file in one, becomes the
// mount of C: and leaves the DOS command line. True when it did.
bool TakeFolderArgument(hosts::LaunchOptions& options, std::string_view folder_file);
// Where writes to a folder the user cannot write go: a copy-on-write overlay under
// OverlayRoot() that mirrors the folder's path; nullopt for a writable folder.
std::optional<std::filesystem::path> OverlayFor(const std::filesystem::path& folder);
// $XDG_DATA_HOME/klt93/overlay (default ~/.local/share/klt93/overlay).
std::filesystem::path OverlayRoot();

int RunProgram(int argc, char** argv, const hosts::ProgramInfo& info,
               const std::function<void(platform::Machine&)>& program,
               const HostSettings& settings = {});

}  // namespace hosts
