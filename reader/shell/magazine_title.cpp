// MagazineTitle: the menu title of the magazine a run will open.
#include "reader/shell/magazine_title.h"

#include <array>
#include <filesystem>
#include <vector>

#include "common/counted_string.h"
#include "common/library.h"
#include "common/utf8.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "reader/text/glyph_table.h"

namespace reader {
std::string MagazineTitle(const platform::MachineOptions& options) {
  try {
    platform::Machine machine(options.profile);
    platform::Dos& dos = machine.dos();
    for (const auto& [drive, folders] : options.mounts)
      dos.Mount(drive, std::vector<std::filesystem::path>(folders.begin(), folders.end()));
    dos.SetCurrentDrive(options.drive);
    dos.file_mode = 0;  // only reads: a read-only library still gives its title
    common::Library library(machine);
    library.InitLibrary();
    if (!library.OpenLibrary("KLT.LIB") || !library.SelectEntry("MENU.MNU")) return {};
    std::array<uint8_t, 32> head{};  // page count, then the title
    uint16_t got = 0;
    library.ReadEntry(head, uint16_t(head.size()), got);
    if (got < head.size()) return {};
    auto title = common::CountedString<30>::FromBytes(std::span(head).subspan(1));
    std::string out;
    for (size_t i = 0; i < title.size(); ++i)
      common::AppendUtf8(out, GlyphUnicode[GlyphOf(title[i])]);
    return out;
  } catch (const platform::ProcessExit&) {
    return {};  // a library too short to hold its header
  }
}

}  // namespace reader
