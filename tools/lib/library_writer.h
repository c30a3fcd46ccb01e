// LibraryWriter: builds resource library files from named entries (for klt-lib and fixtures).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the file around the signature block and the directory is laid out.
struct LibraryLayout {
  static constexpr uint32_t kDefaultLeadIn = 512;

  // Length L of the lead-in when no executable is given: a six-byte header of our own
  // ("KL", lastPage, pages) padded with `fill` up to L (6..65535).
  uint32_t lead_in = kDefaultLeadIn;
  // An executable image to put in front instead: the lead-in length is what its header's
  // lastPage and pages words give; a shorter image is padded up to it.
  std::vector<uint8_t> executable;
  uint32_t gap = 0;       // bytes between two entries
  uint32_t trailing = 0;  // extra bytes after the last entry
  uint8_t fill = 0;       // the byte of padding, gaps and trailing bytes
};

class LibraryWriter {
 public:
  static constexpr size_t kMaxEntries = 256;
  static constexpr size_t kMaxNameLength = 12;

  // Adds an entry under `name` exactly as given. Throws LibraryError for a 257th entry or a
  // name of more than 12 characters.
  void Add(std::string name, std::vector<uint8_t> bytes);
  size_t size() const { return entries_.size(); }

  // The library file's bytes. Entries follow the directory in the order they were added.
  std::vector<uint8_t> Build(const LibraryLayout& layout = {}) const;
  // Writes Build() to a host file, whole or not at all (see ReplaceFile); throws
  // LibraryError when it cannot.
  void Write(const std::filesystem::path& file, const LibraryLayout& layout = {}) const;

  // Where the parts land in a file built with `layout` (for fixtures that patch bytes).
  static uint32_t LeadInLength(const LibraryLayout& layout);
  static uint32_t DirectoryOffset(const LibraryLayout& layout) { return LeadInLength(layout) + 23; }
  static uint32_t SlotOffset(const LibraryLayout& layout, size_t slot) {
    return DirectoryOffset(layout) + uint32_t(slot) * 42;
  }

 private:
  struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Entry> entries_;
};

}  // namespace tools
