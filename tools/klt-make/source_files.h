// The files of a magazine source folder. A source names its files by paths relative to the
// folder (a score's wav= relative to the score); none may lead out of it, whether by "..",
// an absolute path or a symbolic link, and only regular files are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/klt-make/diagnostics.h"

namespace tools::make {

// Reads the file a source names (`path` as written there); throws CompileError at `where`.
using FileLoader = std::function<std::vector<uint8_t>(const std::string& path, const SourcePos& where)>;

class SourceFiles {
 public:
  explicit SourceFiles(std::filesystem::path folder);

  // The file `path` names, taken relative to the folder `base` inside the source folder
  // ("" for the folder itself). Throws CompileError at `where` when the path leads out of
  // the folder, names no regular file, or cannot be read.
  std::vector<uint8_t> Read(const std::string& path, const SourcePos& where, const std::string& base = "") const;
  // The same path as messages show it.
  std::string Label(const std::string& path, const std::string& base = "") const;
  // A loader for the paths of the source `sourcePath` (relative to the folder).
  FileLoader LoaderFor(const std::string& sourcePath) const;
  // Every host file read so far, as its canonical path.
  const std::vector<std::filesystem::path>& read() const { return read_; }

 private:
  std::filesystem::path folder_;
  mutable std::vector<std::filesystem::path> read_;
};

// A host file outside any source folder (a library to check): regular files only.
std::vector<uint8_t> ReadHostFile(const std::string& path, const SourcePos& where);

}  // namespace tools::make
