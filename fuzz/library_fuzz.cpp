// Fuzzes the library reader: the input is the library file itself. Every name the directory
// holds, and a few it may not, are selected, sought into and read.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_rig.h"

// Stores the input as the library file and drives one Library object through selecting, sizing,
// reading and seeking for a list of names, then closes it. Fixed names are mixed with names from
// the directory slots, so lookups do not depend on what the input holds. A refused library ends
// the run early, and a ProcessExit counts as a normal end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzRig rig;
  rig.WriteFile("KLT.LIB", fuzz::Bytes(data, data + size));
  common::Library& library = rig.library;
  try {
    if (!library.OpenLibrary("KLT.LIB")) return 0;
    std::vector<std::string> names = {"MENU.MNU", "SYSTEM.FNT", "", "A", "XXXXXXXXXXXX"};
    for (uint32_t slot = 0; slot < common::kDirectorySlots; ++slot) {
      const common::Library::Slot s = library.DirectorySlot(slot);
      // The cap includes the five fixed names, so at most 19 come from the directory.
      if (s.name_length != 0 && names.size() < 24) names.emplace_back(s.Name());
    }
    std::array<uint8_t, 4096> buffer{};
    for (const std::string& name : names) {
      if (!library.SelectEntry(name)) continue;
      const int64_t entrySize = library.EntrySize();
      // Positions are computed in 64 bits and pinned to the int32_t range before SeekEntry.
      auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
      uint16_t got = 0;
      library.ReadEntry(buffer, 100, got);
      library.ReadEntry(buffer, uint16_t(buffer.size()), got);
      library.ReadEntry(buffer, 65535, got);
      for (int32_t position : {int32_t(0), int32_t(1), clamp(entrySize / 2), clamp(entrySize - 1),
                               clamp(entrySize), clamp(entrySize + 1), int32_t(-1), INT32_MAX,
                               INT32_MIN}) {
        library.SeekEntry(position);
        library.ReadEntry(buffer, uint16_t(buffer.size()), got);
      }
    }
    library.DoneLibrary();
  } catch (const platform::ProcessExit&) {
  }
  return 0;
}
