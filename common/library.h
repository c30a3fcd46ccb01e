// Library: the resource library file (lead-in, signature block, 256-slot directory) and its
// reader. One library is open at a time, with one current entry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/dos.h"

namespace platform {
class Machine;
}

namespace common {

inline constexpr std::string_view kLibrarySignature = "Morvane Library Linker";
inline constexpr uint32_t kDirectorySlots = 256;
inline constexpr uint32_t kSlotBytes = 42;
inline constexpr uint32_t kDirectoryBytes = kDirectorySlots * kSlotBytes;  // 10752

class Library {
 public:
  explicit Library(platform::Machine& machine);

  void InitLibrary();                         // takes the directory block from the heap
  bool OpenLibrary(std::string_view name);    // a DOS path
  bool LibraryIsOpen() const { return open_; }
  bool SelectEntry(std::string_view name);    // capitals-folded, exact compare
  void SeekEntry(int32_t position);
  // Reads up to `count` bytes (at most buffer.size()) of the current entry.
  void ReadEntry(std::span<uint8_t> buffer, uint16_t count, uint16_t& got);
  int32_t EntrySize() const { return entry_size_; }
  void DoneLibrary();                         // gives the directory block back

  int32_t entry_offset() const { return entry_offset_; }
  int32_t position() const { return position_; }

 private:
  platform::Machine& machine_;
  platform::DosFile file_;
  platform::HeapBlock directory_;
  bool open_ = false;
  int32_t entry_offset_ = 0, entry_size_ = 0, position_ = 0;
};

}  // namespace common
