// RunWebProgram: what the page's program does instead of the launcher: wait for the page to
// put a magazine into a folder, run the program on a fresh machine with that folder as C:,
// tell the page how it ended, and wait for the next magazine.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform {
class Machine;
}

namespace hosts {

struct WebProgram {
  std::string name;  // "klt93"
  // Runs the program on the machine (as a native main's program callable).
  std::function<void(platform::Machine&)> run;
  // Called with the folder before each run: may add what the page did not give.
  std::function<void(const std::filesystem::path& folder)> prepare;
  // What an exit code means, in a sentence for the page ("" when it has nothing to say).
  std::function<std::string(int code)> explain;
};

// The folder the page fills (mounted as C:).
inline constexpr const char* kWebMagazineFolder = "/magazine";

// Never returns while the page is open.
int RunWebProgram(const WebProgram& program);

}  // namespace hosts
