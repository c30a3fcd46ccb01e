// klt-lib: builds, lists and unpacks resource library files.
#include <csignal>
#include <iostream>

#include "tools/klt-lib/klt_lib.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with an error instead of ending the program, so the
  // output is given up cleanly.
  std::signal(SIGXFSZ, SIG_IGN);
  return tools::RunKltLib(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
