// The skeleton of klt-make init: a small magazine that compiles, passes --check and runs in
// the reader at once, for authors to change.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tools::make {

struct SkeletonFile {
  const char* path;  // relative to the magazine folder
  const unsigned char* bytes;
  size_t size;
};
extern const SkeletonFile kSkeletonFiles[];
extern const size_t kSkeletonFileCount;

// Writes the skeleton's sources and a KLT.CFG for the Sound Blaster into `folder`, which must
// be new or empty. Returns false with a reason otherwise; `written` lists the files.
bool WriteSkeleton(const std::filesystem::path& folder, std::vector<std::string>& written, std::string& error);

}  // namespace tools::make
