// RunProgram: what every program's main does: parse the common command line, build the
// machine and the host, run the program, give the terminal/window back, return the code.
#pragma once

#include <functional>

#include "platform/dos/options.h"
#include "platform/machine.h"

namespace hosts {

// Runs `program` on a machine of the chosen profile under the chosen host. Prints the
// program's run-time error report to stderr and its standard output after the host has
// restored the terminal. Returns the exit code (0 when the program returns normally).
int RunProgram(int argc, char** argv, const platform::ProgramInfo& info,
               const std::function<void(platform::Machine&)>& program);

}  // namespace hosts
