// ProcessExit: how a program ends. Thrown by Halt and RunError (and by hosts), caught in main.
#pragma once

#include <string>

namespace platform {

struct ProcessExit {
  int code = 0;
  std::string report;  // one line for standard error ("Runtime error 100"), or empty
};

}  // namespace platform
