// klt-reader-fixture: writes the reader tests' small magazine (KLT.LIB, KLT.CFG) into a folder.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reader/shell/magazine_test_support.h"

namespace {

// Builds the full test magazine in memory, drops the entries named by --without, then writes the
// library and its sound configuration into the folder. The options are parsed before the disk is
// touched, so a usage error creates no folder. The exit code is 2 for wrong usage, 1 for a failed
// write or an exception while writing, and 0 otherwise.
int Usage() {
  std::fprintf(stderr,
               "usage: klt-reader-fixture DIR [--sound DEVICE PORT] [--without ENTRY]...\n"
               "  DEVICE 1..5 and PORT (hex) go into KLT.CFG (default 3 378);\n"
               "  --without leaves a library entry out (e.g. KLT.002).\n");
  return 2;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open leaves the stream in its fail state and the write does nothing, so this one test
  // covers both.
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::filesystem::path dir = argv[1];
  uint8_t device = 3;
  uint16_t port = 0x378;
  reader::testing::Magazine magazine = reader::testing::Magazine::Full();
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // With fewer than two values after it, --sound falls through to the usage message.
    if (arg == "--sound" && i + 2 < argc) {
      device = uint8_t(std::strtoul(argv[i + 1], nullptr, 10));
      port = uint16_t(std::strtoul(argv[i + 2], nullptr, 16));
      i += 2;
    } else if (arg == "--without" && i + 1 < argc) {
      magazine.entries.erase(argv[++i]);
    } else {
      return Usage();
    }
  }
  try {
    std::filesystem::create_directories(dir);
    if (!WriteFile(dir / "KLT.LIB", magazine.Library()) ||
        !WriteFile(dir / "KLT.CFG", reader::testing::Config(device, port))) {
      std::fprintf(stderr, "klt-reader-fixture: cannot write into %s\n", dir.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "klt-reader-fixture: %s\n", e.what());
    return 1;
  }
  return 0;
}
