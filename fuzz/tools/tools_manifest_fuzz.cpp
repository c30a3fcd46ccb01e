// Fuzz target: the manifest (magazine.txt) compiled in a folder beside the demo's sources.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/klt-make/magazine.h"
#include "tools/lib/library_writer.h"

#ifndef KLT_DEMO_DIR
#error "KLT_DEMO_DIR names content/demo"
#endif

namespace {

// One folder per process with the demo's source folders linked in; only magazine.txt changes.
std::filesystem::path Folder() {
  // The lambda runs on the first call only. Later inputs reuse the folder, as linking again would
  // throw on names that exist.
  static const std::filesystem::path folder = [] {
    std::filesystem::path f = std::filesystem::temp_directory_path() / ("klt-manifest-fuzz-" + std::to_string(getpid()));
    // A folder left under a reused process id would make the links and the copy below fail.
    // Removal deletes the links themselves, not the demo folders behind them.
    std::filesystem::remove_all(f);
    std::filesystem::create_directories(f);
    for (const char* d : {"art", "articles", "buttons", "fonts", "music", "pictures"})
      std::filesystem::create_directory_symlink(std::filesystem::path(KLT_DEMO_DIR) / d, f / d);
    std::filesystem::copy_file(std::filesystem::path(KLT_DEMO_DIR) / "menu.txt", f / "menu.txt");
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path folder = Folder();
  {
    // Truncating drops the tail of a longer previous input. The block's end closes the stream, so
    // the bytes are on disk before the compile.
    std::ofstream out(folder / tools::make::kManifestName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  // These two exception types count as a rejected manifest; another type escapes and stops the
  // fuzzer.
  try {
    tools::make::Magazine m = tools::make::CompileMagazine(folder);
    (void)tools::make::CheckMagazine(m);
    (void)tools::make::BuildLibrary(m);
  } catch (const tools::make::CompileError&) {
  } catch (const tools::LibraryError&) {
  }
  return 0;
}
