// ExitReason: one line per start-up exit code, with the folder that was looked in.
#include "reader/shell/exit_reasons.h"

#include <cctype>
#include <optional>
#include <system_error>

#include "reader/shell/startup.h"

namespace reader {
namespace {

namespace fs = std::filesystem;

// The file `name` in `folder`, matched without regard to case as DOS does.
std::optional<fs::path> Find(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // Every step takes ec, so a missing or unreadable folder ends the loop and gives nullopt instead
  // of throwing while a reason is being put together.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // With equal lengths, entry[i] below stays in range for each i of name.
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(entry[i])) == name[i];
    // Only the entry was raised to capitals, so `name` must be given in capitals: "klt.lib" on the
    // disk matches "KLT.LIB", but a lower-case `name` would match nothing. The path keeps the
    // disk's own spelling.
    if (same) return it->path();
  }
  return std::nullopt;
}

}  // namespace

std::string ExitReason(int code, const fs::path& folder) {
  const std::string dir = folder.string();
  switch (code) {
    case exit_code::kNoVesa:
      return "no usable VESA BIOS, or a music module in " + (folder / "KLT.LIB").string() +
             " could not be loaded (exit code 1)";
    case exit_code::kNoMouse:
      return "no mouse driver is loaded (exit code 2); the reader is used with the mouse alone";
    case exit_code::kNoLibrary:
      // Code 3 covers two cases, told apart by looking in the folder now: a file that is there but
      // did not open, and no file at all.
      if (auto lib = Find(folder, "KLT.LIB"))
        return lib->string() + " cannot be opened as a magazine library (exit code 3); it may "
               "be damaged or read-only";
      return "no KLT.LIB in " + dir + " (exit code 3); start klt93 in a magazine's folder, or "
             "name it: klt93 FOLDER";
    case exit_code::kNoConfig:
      if (auto cfg = Find(folder, "KLT.CFG"))
        return cfg->string() + " cannot be opened for reading and writing (exit code 4); "
               "make it writable or run the installer again";
      return "no KLT.CFG in " + dir + " (exit code 4); run the installer there, or write one "
             "with: klt-make config " + (folder / "KLT.CFG").string();
    // Codes without a start-up reason give an empty string, which the caller must expect.
    default:
      return {};
  }
}

}  // namespace reader
