// Library: the resource library file (lead-in, signature block, 256-slot directory) and its
// reader. One library is open at a time, with one current entry.
#pragma once

#include <algorithm>
#include <array>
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

  // The installer's build checks the lead-in arithmetic: pages of 0 or above 128, or a
  // length past 16 bits, end the program with run-time error 215 instead of wrapping.
  bool checked_arithmetic = false;

  // A directory slot as stored (for listing tools); the name's length byte is as read.
  struct Slot {
    uint8_t name_length = 0;
    std::array<uint8_t, 12> name{};
    int32_t offset = 0, size = 0;
    std::string_view Name() const {
      return {reinterpret_cast<const char*>(name.data()), std::min<size_t>(name_length, 12)};
    }
  };
  Slot DirectorySlot(uint32_t slot) const;  // slot < kDirectorySlots; zero without a directory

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
