// HostSetup: what the launcher hands a host when it builds one, and the hosts' factories.
#pragma once

#include <memory>
#include <string>

#include "hosts/options/options.h"
#include "platform/host.h"

namespace hosts {

class Script;

struct HostSetup {
  const LaunchOptions& options;
  const ProgramInfo& info;
  std::string title;               // window title (the program's name unless set)
  const Script* script = nullptr;  // the parsed --script, or nullptr (an empty script)
};

// Each host target defines its factory. A host restores what it changed (terminal modes,
// the window) in its destructor, which the launcher runs before it prints the program's
// standard output. A host that cannot start throws std::runtime_error with a one-line reason.
//   klt_headless: CreateHeadlessHost   klt_sdlhost: CreateSdlHost
//   klt_terminal: CreateTerminalHost
std::unique_ptr<platform::Host> CreateHeadlessHost(platform::Machine& machine,
                                                   const HostSetup& setup);
std::unique_ptr<platform::Host> CreateSdlHost(platform::Machine& machine, const HostSetup& setup);
std::unique_ptr<platform::Host> CreateTerminalHost(platform::Machine& machine,
                                                   const HostSetup& setup);
// klt_sdlhost: a message box for a program started from a desktop, where no terminal shows
// its standard error; false when none could be shown.
bool ShowSdlMessageBox(const std::string& title, const std::string& text);

}  // namespace hosts
