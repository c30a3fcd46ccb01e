// The files of a magazine source folder, read only from inside it.
#include "tools/klt-make/source_files.h"

#include "common/printable.h"
#include "tools/lib/host_files.h"

namespace tools::make {

namespace {

namespace fs = std::filesystem;

// True when `inner` is `outer` or lies below it (both absolute and normal).
bool Inside(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    // Whole components are compared, not characters, so /work/mag2/a.txt is not inside /work/mag:
    // "mag" and "mag2" differ.
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

}  // namespace

SourceFiles::SourceFiles(fs::path folder) : folder_(std::move(folder)) {}

std::string SourceFiles::Label(const std::string& path, const std::string& base) const {
  // Works on the text of the path alone; the disk is not touched and nothing is checked here.
  return (folder_ / base / path).lexically_normal().string();
}

std::vector<uint8_t> SourceFiles::Read(const std::string& path, const SourcePos& where, const std::string& base) const {
  std::string shown = "'" + common::Printable(path) + "'";
  if (path.empty()) throw CompileError(where, "an empty file name");
  fs::path named(path);
  if (named.is_absolute())
    throw CompileError(where, shown + " is an absolute path: source files are named relative to the magazine folder");
  // With base "articles", "../music/a.wav" becomes "music/a.wav" and passes, while "../../a.wav"
  // becomes "../a.wav" and is refused below.
  fs::path relative = (fs::path(base) / named).lexically_normal();
  // In a normalized relative path, a ".." that could not be cancelled stands at the front, so the
  // first component decides.
  if (!relative.empty() && *relative.begin() == "..")
    throw CompileError(where, shown + " leads out of the magazine folder: keep sources inside it");
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::absolute(folder_, ec), ec);
  // weakly_canonical resolves links in the part that exists and accepts a missing rest, so a
  // missing file gets its reason from ReadRegularFile.
  fs::path target = fs::weakly_canonical(fs::absolute(folder_ / relative, ec), ec);
  if (ec || !Inside(root, target))
    throw CompileError(where, shown + " leads out of the magazine folder through a symbolic link: keep sources inside it");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadRegularFile(target, bytes, error, kMaxReadBytes, root))
    throw CompileError(where, "cannot read " + common::Printable(Label(path, base)) + ": " + error);
  // Reached only after a successful read; a file read twice is listed twice.
  read_.push_back(target);
  return bytes;
}

FileLoader SourceFiles::LoaderFor(const std::string& sourcePath) const {
  // "music/tune.txt" gives the base "music"; a source directly in the folder gives "".
  std::string base = fs::path(sourcePath).lexically_normal().parent_path().string();
  // The lambda copies base but holds a plain pointer to this object, so the loader must not
  // outlive it.
  return [this, base](const std::string& path, const SourcePos& where) { return Read(path, where, base); };
}

std::vector<uint8_t> ReadHostFile(const std::string& path, const SourcePos& where) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadRegularFile(path, bytes, error)) throw CompileError(where, "cannot read " + common::Printable(path) + ": " + error);
  return bytes;
}

}  // namespace tools::make
