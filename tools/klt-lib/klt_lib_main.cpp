// klt-lib: builds, lists and unpacks resource library files.
#include <iostream>

#include "tools/klt-lib/klt_lib.h"

int main(int argc, char** argv) {
  return tools::RunKltLib(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
