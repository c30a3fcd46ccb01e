// MachineOptions: what the command line says about the emulated PC (profile, drives, DOS words).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/pc/profile.h"

namespace platform {

struct MachineOptions {
  MachineProfile profile;
  std::vector<std::pair<char, std::vector<std::string>>> mounts;  // --mount D=DIR[,DIR2...]
  char drive = 'C';                                               // --drive D
  std::vector<std::string> dos_args;                              // the DOS command line
};

}  // namespace platform
