// A magazine: the library entries compiled from a source folder (or read from a library),
// each with its kind and the source it came from, and the checks of what the reader shows.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/klt-make/diagnostics.h"
#include "tools/klt-make/documents.h"
#include "tools/klt-make/png_image.h"

namespace tools::make {

enum class EntryKind { kFont, kBackground, kButton, kPicture, kMenu, kArticle, kModule, kFile };

// The manifest word of a kind, and back.
const char* KindWord(EntryKind kind);
std::optional<EntryKind> KindOfWord(const std::string& word);

struct MagazineEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;
  std::vector<uint8_t> bytes;
  SourcePos where;                       // the manifest line, or the library
  std::string source;                    // the source file as the manifest names it
  std::optional<MenuDocument> menu;      // with source positions, when compiled from text
  std::optional<ArticleDocument> article;
};

struct Magazine {
  std::vector<MagazineEntry> entries;
  Findings findings;  // from compiling; CheckMagazine adds the reader's view
  SourcePos origin;   // the manifest or the library file, for findings about the whole
  std::vector<std::filesystem::path> sources;  // every host file a compile read
  const MagazineEntry* Find(const std::string& name) const;
};

inline constexpr const char* kManifestName = "magazine.txt";

// Compiles the folder's manifest and every source it names. Throws CompileError.
Magazine CompileMagazine(const std::filesystem::path& folder);
// The entries of a library file, their kinds told from their names and contents.
Magazine MagazineFromLibrary(const std::vector<uint8_t>& file, const std::string& label);
// The library file's bytes (deterministic).
std::vector<uint8_t> BuildLibrary(const Magazine& magazine);
// Empty when the library may be written to `output`; otherwise why not: `output` is one of
// the files the compile read, which writing it would destroy.
std::string OutputOverwritesSource(const Magazine& magazine, const std::filesystem::path& output);

// What would look or sound wrong in the reader: text under pictures, pictures over 320 x 200
// or with colours above 125, titles wider than their band, glyphs a font lacks, missing
// entries, modules the player would play wrongly, and more.
Findings CheckMagazine(const Magazine& magazine);

// The key colour a button's transparent pixels get: 0 for the page indicators (PREW*,
// NEXT*), 52 for the main buttons.
int DefaultKeyColour(const std::string& name);

// A button picture in the background's palette (see docs/authoring.md for the rules).
std::vector<uint8_t> ButtonPixels(const Image& image, const std::array<Rgb, 256>& palette, int key);

}  // namespace tools::make
