// Reading a library file on the host, by the reader's rules: lead-in length from the first
// three words, signature block, 256 directory slots, entries where the slots point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::make {

struct LibraryEntry {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The entries with a name, in slot order; a name that a lower slot already holds, or one
// whose length byte is above 12, is left out (the reader never reaches it). False with a
// reason when the file is no library. Entries that run past the end of the file are cut
// there, as the reader's reads would be.
bool ReadLibrary(const std::vector<uint8_t>& file, std::vector<LibraryEntry>& entries, std::string& error);

}  // namespace tools::make
