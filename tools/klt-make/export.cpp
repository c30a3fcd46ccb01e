// Export: a library back into a source folder, verified by compiling it again.
#include "tools/klt-make/export.h"

#include <cstdio>
#include <map>
#include <set>

#include "common/printable.h"
#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/picture.h"
#include "tools/lib/replace_file.h"

namespace tools::make {

namespace {

struct Planned {
  const MagazineEntry* entry;
  std::string path;  // relative to the folder
  std::vector<uint8_t> bytes;
  bool raw = false;
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

// An entry name as one file name in its folder: separators, dots, blanks and colons
// become '-', so that "../X" or "A:B" stays a plain name inside the export folder.
std::string FileStem(std::string name) {
  for (char& c : name)
    if (c == '.' || c == '/' || c == '\\' || c == ' ' || c == ':') c = '-';
  return name;
}

// An entry name as a raw file's name: kept but for path separators, so that "../../X"
// cannot climb out of the export folder.
std::string RawStem(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\') c = '-';
  if (name == "." || name == "..") name = FileStem(name);
  return name;
}

const char* Folder(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFont: return "fonts";
    case EntryKind::kBackground: return "art";
    case EntryKind::kButton: return "buttons";
    case EntryKind::kPicture: return "pictures";
    case EntryKind::kMenu: return "";
    case EntryKind::kArticle: return "articles";
    case EntryKind::kModule: return "music";
    case EntryKind::kFile: return "files";
  }
  return "files";
}

const char* RawExtension(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFont: return ".fnt";
    case EntryKind::kBackground:
    case EntryKind::kPicture: return ".pcx";
    case EntryKind::kButton: return ".gfx";
    case EntryKind::kMenu: return ".mnu";
    case EntryKind::kArticle: return ".art";
    case EntryKind::kModule: return ".mod";
    case EntryKind::kFile: return "";
  }
  return "";
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  if (std::string error = ReplaceFile(path, bytes); !error.empty()) throw CompileError({}, error);
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The source form of one entry, or nothing when there is none.
bool SourceForm(const MagazineEntry& e, const std::array<Rgb, 256>* palette, std::string& ext, std::vector<uint8_t>& out) {
  std::string error;
  switch (e.kind) {
    case EntryKind::kFont:
      if (e.bytes.size() != kFontRecordBytes) return false;
      ext = ".bdf";
      out = Text(WriteBdf(FontFromRecord(e.bytes)));
      return true;
    case EntryKind::kBackground:
    case EntryKind::kPicture: {
      IndexedPicture p;
      if (!DecodePcx(e.bytes, p, error)) return false;
      ext = ".png";
      out = WriteIndexedPng(p.width, p.height, p.pixels, {p.palette.begin(), p.palette.end()});
      return !out.empty();
    }
    case EntryKind::kButton: {
      int w = 0, h = 0;
      std::vector<uint8_t> pixels;
      if (!palette || !DecodeBlock(e.bytes, w, h, pixels, error) || w == 0 || h == 0) return false;
      ext = ".png";
      out = WriteIndexedPng(w, h, pixels, {palette->begin(), palette->end()});
      return !out.empty();
    }
    case EntryKind::kMenu: {
      MenuDocument m;
      if (!DecodeMenu(e.bytes, m, error)) return false;
      ext = ".txt";
      out = Text(WriteMenuSource(m));
      return true;
    }
    case EntryKind::kArticle: {
      ArticleDocument a;
      if (!DecodeArticle(e.bytes, a, error)) return false;
      ext = ".txt";
      out = Text(WriteArticleSource(a));
      return true;
    }
    case EntryKind::kModule:
    case EntryKind::kFile: return false;
  }
  return false;
}

std::string Manifest(const std::vector<Planned>& plan, const std::string& label) {
  std::string out = "# Magazine exported by klt-make from " + label + ".\n# kind  entry  source\n";
  for (const Planned& p : plan) out += std::string(KindWord(p.entry->kind)) + " " + p.entry->name + " " + p.path + "\n";
  return out;
}

}  // namespace

void ExportLibrary(const std::vector<uint8_t>& file, const std::string& label, const std::filesystem::path& folder,
                   std::vector<std::string>& notes) {
  Magazine m = MagazineFromLibrary(file, label);
  // The manifest splits its lines at blanks and stores names in capitals: a name with
  // blanks, control characters or small letters would come back as another name, so such a
  // library has no source folder.
  for (const auto& e : m.entries)
    for (char c : e.name) {
      if (uint8_t(c) <= ' ' || uint8_t(c) == 0x7F)
        throw CompileError({label, 0}, "the entry name '" + common::Printable(e.name) +
                                           "' holds blanks or control characters, which magazine.txt cannot hold");
      if (c >= 'a' && c <= 'z')
        throw CompileError({label, 0}, "the entry name '" + e.name + "' has small letters, which magazine.txt stores as capitals");
    }
  const std::array<Rgb, 256>* palette = nullptr;
  IndexedPicture background;
  for (const auto& e : m.entries) {
    std::string error;
    if (e.kind == EntryKind::kBackground && DecodePcx(e.bytes, background, error)) {
      palette = &background.palette;
      break;
    }
  }
  std::vector<Planned> plan;
  std::set<std::string> paths;
  // A path no other entry's file has (compared in lower case, as on a DOS disk).
  auto unique = [&](const std::string& base, const std::string& ext) {
    std::string path = base + ext;
    for (int n = 2; !paths.insert(Lower(path)).second; ++n) path = base + "-" + std::to_string(n) + ext;
    return path;
  };
  for (const auto& e : m.entries) {
    Planned p{&e, "", {}, false};
    std::string ext;
    p.raw = !SourceForm(e, palette, ext, p.bytes);
    if (p.raw) {
      p.bytes = e.bytes;
      ext = e.kind == EntryKind::kModule ? ".mod" : RawExtension(e.kind);
    }
    std::string stem = Lower(e.name);
    std::string usual = Lower(RawExtension(e.kind));
    if (!usual.empty() && stem.size() > usual.size() && stem.substr(stem.size() - usual.size()) == usual && e.kind != EntryKind::kModule)
      stem.resize(stem.size() - usual.size());
    std::string dir = Folder(e.kind);
    p.path = unique((dir.empty() ? "" : dir + "/") + FileStem(stem), ext);
    plan.push_back(std::move(p));
  }
  auto writeAll = [&]() {
    for (const Planned& p : plan) WriteFile(folder / p.path, p.bytes);
    WriteFile(folder / kManifestName, Text(Manifest(plan, label)));
  };
  auto makeRaw = [&](Planned& p, const std::string& why) {
    std::filesystem::remove(folder / p.path);
    std::string ext = p.entry->kind == EntryKind::kFile ? "" : RawExtension(p.entry->kind);
    p.path = unique("raw/" + RawStem(Lower(p.entry->name)), ext);
    p.bytes = p.entry->bytes;
    p.raw = true;
    notes.push_back(p.entry->name + ": kept as raw bytes (" + why + ")");
  };
  writeAll();
  // Compile what was written; an entry that fails or differs is kept raw instead.
  for (size_t round = 0; round <= plan.size(); ++round) {
    Magazine again;
    try {
      again = CompileMagazine(folder);
    } catch (const CompileError& error) {
      bool fixed = false;
      for (Planned& p : plan) {
        std::string src = (folder / p.path).lexically_normal().string();
        if (!p.raw && (error.where().file == src || (error.where().file.find(kManifestName) != std::string::npos &&
                                                     error.where().line == int(&p - plan.data()) + 3))) {
          makeRaw(p, FormatDiagnostic(error.where(), error.message()));
          fixed = true;
          break;
        }
      }
      if (!fixed) throw;
      writeAll();
      continue;
    }
    bool changed = false;
    for (size_t i = 0; i < plan.size(); ++i) {
      if (!plan[i].raw && again.entries[i].bytes != plan[i].entry->bytes) {
        makeRaw(plan[i], "its source form compiles to other bytes");
        changed = true;
      }
    }
    if (!changed) return;
    writeAll();
  }
}

}  // namespace tools::make
