// Reading a library file on the host.
#include "tools/klt-make/library_file.h"

#include <algorithm>
#include <set>

#include "common/library.h"

namespace tools::make {

// Finds the directory behind the lead-in and signature block, then walks its slots once, copying
// each usable name and the bytes it points at. The entries are cleared first, so on a false return
// they are empty and only the reason in error is set.
bool ReadLibrary(const std::vector<uint8_t>& file, std::vector<LibraryEntry>& entries, std::string& error) {
  entries.clear();
  if (file.size() < 6) {
    error = "shorter than the six-byte library header";
    return false;
  }
  unsigned lastPage = unsigned(file[2] | file[3] << 8), pages = unsigned(file[4] | file[5] << 8);
  // The sum is cut to 16 bits: pages 3 and lastPage 100 give 1124, while pages 0 wraps round to
  // 65024 + lastPage.
  size_t lead = uint16_t((pages - 1) * 512 + lastPage);
  if (file.size() < lead + 23 || file[lead] != common::kLibrarySignature.size() ||
      !std::equal(common::kLibrarySignature.begin(), common::kLibrarySignature.end(), file.begin() + long(lead) + 1)) {
    error = "no library signature block at offset " + std::to_string(lead);
    return false;
  }
  size_t dir = lead + 23;
  if (file.size() < dir + common::kDirectoryBytes) {
    error = "the library directory is cut short";
    return false;
  }
  std::set<std::string> seen;
  for (size_t slot = 0; slot < common::kDirectorySlots; ++slot) {
    size_t at = dir + slot * common::kSlotBytes;
    // An empty slot, or a length above 12 that no name the reader looks for can match.
    size_t len = file[at];
    if (len == 0 || len > 12) continue;
    std::string name(file.begin() + long(at) + 1, file.begin() + long(at + 1 + len));
    auto le32 = [&](size_t p) {
      return int32_t(uint32_t(file[p]) | uint32_t(file[p + 1]) << 8 | uint32_t(file[p + 2]) << 16 | uint32_t(file[p + 3]) << 24);
    };
    int32_t offset = le32(at + 13), size = le32(at + 17);
    // Slots are walked upwards, so the first holder of a name wins.
    if (!seen.insert(name).second) continue;
    LibraryEntry e;
    e.name = name;
    // A slot with a bad offset or size still yields its entry, with no bytes.
    if (offset >= 0 && size > 0 && size_t(offset) < file.size()) {
      size_t end = std::min(file.size(), size_t(offset) + size_t(size));
      e.bytes.assign(file.begin() + offset, file.begin() + long(end));
    }
    entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace tools::make
