// klt-make watch: compiles a source folder again on every change of its files and, when
// asked, keeps the reader running on the result, restarted after each compile that succeeds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools::make {

struct WatchOptions {
  std::filesystem::path source;
  std::filesystem::path output;      // the library
  bool run = false;                  // start the reader in the library's folder
  std::string reader;                // its program
  std::vector<std::string> readerArgs;
  int pollMs = 250;
};

// Runs until SIGINT or SIGTERM; then stops the reader and returns 0.
int Watch(const WatchOptions& options);

}  // namespace tools::make
