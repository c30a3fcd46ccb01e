// Fuzz target: a library of arbitrary bytes exported as a source folder (and compiled back).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/klt-make/export.h"
#include "tools/klt-make/diagnostics.h"
#include "tools/lib/library_writer.h"

namespace {

// A fresh folder per run, under one per process: what the export writes must stay in it.
std::filesystem::path Root() {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("klt-export-fuzz-" + std::to_string(getpid()));
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Deep enough that a name of 12 characters cannot climb out of Root().
  std::filesystem::path out = Root() / "a" / "b" / "c" / "d" / "e" / "out";
  std::filesystem::remove_all(Root());
  std::filesystem::create_directories(out);
  std::vector<uint8_t> file(data, data + size);
  std::vector<std::string> notes;
  try {
    tools::make::ExportLibrary(file, "KLT.LIB", out, notes);
  } catch (const tools::make::CompileError&) {
  } catch (const tools::LibraryError&) {
  }
  // Nothing may be written beside the export folder.
  for (const auto& e : std::filesystem::recursive_directory_iterator(Root())) {
    auto [o, p] = std::mismatch(out.begin(), out.end(), e.path().begin(), e.path().end());
    if (o != out.end() && p != e.path().end()) __builtin_trap();  // neither inside out nor on its way
  }
  std::filesystem::remove_all(Root());
  return 0;
}
