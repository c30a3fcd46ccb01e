// klt-lib: the library linker's commands (create, list, extract), callable in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

// Runs one command line (the words after the program name). Returns the exit code:
// 0 done, 1 the command failed (a message on `err`), 64 usage error.
int RunKltLib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
