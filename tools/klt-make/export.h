// Export: a library back into a source folder that compiles to the same bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools::make {

// Writes the manifest and one source per entry into `folder` (created if missing): the
// menu and articles as UTF-8 text, pictures and buttons as PNG, fonts as BDF, modules as
// .mod. An entry whose source form would not compile back to the same bytes is written as
// its raw bytes instead, and named in `notes`. Throws CompileError.
void ExportLibrary(const std::vector<uint8_t>& file, const std::string& label, const std::filesystem::path& folder,
                   std::vector<std::string>& notes);

}  // namespace tools::make
