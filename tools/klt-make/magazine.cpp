// Compiling a magazine source folder: the manifest, then each entry from its source.
#include "tools/klt-make/magazine.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/module.h"
#include "tools/klt-make/picture.h"
#include "tools/klt-make/source_files.h"
#include "tools/klt-make/text_lines.h"
#include "tools/lib/library_writer.h"
#include "tools/lib/replace_file.h"

namespace tools::make {

namespace {

// Turns a manifest into a finished magazine: lines are parsed into a list, each is built from its
// source, and the result is handed over only if nothing failed. Building takes two passes, because
// fonts and backgrounds leave behind the text cell and the palette that articles and buttons need.
// Errors are collected along the way and thrown together at the end, in manifest order. The free
// functions below convert kinds to words, draw button pixels and pack a compiled magazine into
// library bytes.
struct KindName {
  EntryKind kind;
  const char* word;
};
// Both KindWord and KindOfWord search this table. A kind without a row cannot be written in a
// manifest, and messages would call it "file".
constexpr KindName kKinds[] = {
    {EntryKind::kFont, "font"},       {EntryKind::kBackground, "background"}, {EntryKind::kButton, "button"},
    {EntryKind::kPicture, "picture"}, {EntryKind::kMenu, "menu"},             {EntryKind::kArticle, "article"},
    {EntryKind::kModule, "module"},   {EntryKind::kFile, "file"},
};

// One accepted manifest line. The name is already in capitals and at most 12 characters long; an
// option written without a value is kept with an empty one.
struct ManifestLine {
  EntryKind kind;
  std::string name, path;
  std::map<std::string, std::string> options;
  SourcePos where;
};

// The suffix in lower case, dot included, so "B.PNG" gives ".png". The cast matters: tolower is
// undefined for a negative char.
std::string Extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  return ext;
}

std::string Display(const std::filesystem::path& p) { return p.lexically_normal().string(); }

// A compile goes on after an error, to report every error of the sources in one run (at
// most kMaxErrors); an entry that needs one that failed (an article its font, a button the
// background) is left out silently.

class Compiler {
 public:
  explicit Compiler(const std::filesystem::path& folder) : folder_(folder), files_(folder) {}

  // Works once per Compiler, since the result is moved out of magazine_ at the end.
  Magazine Run() {
    std::string label = Display(folder_ / kManifestName);
    auto bytes = files_.Read(kManifestName, {label, 0});
    ParseManifest(std::string(bytes.begin(), bytes.end()), label);
    // Fonts and the background first: articles flow in the system font's cells, buttons take
    // the background's palette. The library keeps the manifest's order.
    std::vector<MagazineEntry> built(lines_.size());
    // Kept by line index, because the two passes meet the lines out of manifest order.
    std::vector<std::vector<CompileError>> entryErrors(lines_.size());
    for (int pass = 0; pass < 2 && !Full(); ++pass) {
      for (size_t i = 0; i < lines_.size() && !Full(); ++i) {
        bool early = lines_[i].kind == EntryKind::kFont || lines_[i].kind == EntryKind::kBackground;
        if (early != (pass == 0)) continue;
        try {
          built[i] = Build(lines_[i]);
        } catch (const CompileErrors& e) {
          failed_.insert(lines_[i].name);
          entryErrors[i] = e.errors();
          entryErrorCount_ += e.errors().size();
        } catch (const CompileError& e) {
          failed_.insert(lines_[i].name);
          entryErrors[i] = {e};
          ++entryErrorCount_;
        } catch (const Skipped&) {
          // Nothing is recorded as an error here: the entry this one needs has already reported
          // its own.
          failed_.insert(lines_[i].name);
        }
      }
    }
    // Reported in the order of the manifest's lines.
    bool full = Full();
    // The full flag is taken before this loop: the errors move into errors_ while entryErrorCount_
    // stays as it is, so Full() would count them twice afterwards.
    for (size_t i = 0; i < lines_.size(); ++i)
      for (auto& e : entryErrors[i]) errors_.emplace_back(lines_[i].where.line, std::move(e));
    // Merges parse errors with build errors by line; the stable sort keeps several errors of one
    // entry in the order they were found.
    std::stable_sort(errors_.begin(), errors_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CompileError> errors;
    for (auto& [line, e] : errors_) errors.push_back(std::move(e));
    // One entry can throw several errors at once and carry the total past the limit. The resize
    // only ever shrinks, so its filler value is not used.
    if (errors.size() > kMaxErrors) {
      errors.resize(kMaxErrors, CompileError({}, ""));
      full = true;
    }
    if (full) errors.push_back(CompileError({}, "klt-make: stopped after " + std::to_string(kMaxErrors) + " errors"));
    // A single error is thrown as a plain CompileError, several as CompileErrors; callers have to
    // expect both.
    if (errors.size() == 1) throw errors[0];
    if (!errors.empty()) throw CompileErrors(std::move(errors));
    // Reached only without errors. A skipped entry implies a recorded error elsewhere, so every
    // slot of built is filled by now.
    magazine_.entries = std::move(built);
    magazine_.origin = {label, 0};
    magazine_.sources = files_.read();
    return std::move(magazine_);
  }

 private:
  struct Skipped {};  // an entry that needs one that failed

  // Adds the errors from parsing to those still waiting in Run's per-entry lists.
  bool Full() const { return errors_.size() + entryErrorCount_ >= kMaxErrors; }

  void ParseManifest(const std::string& text, const std::string& label) {
    TextLines lines(text);
    std::string line;
    int number = 0;
    std::set<std::string> names;
    // A bad line costs only itself: its error is noted and parsing goes on with the next.
    while (lines.Next(line, number) && !Full()) {
      try {
        ParseManifestLine(line, {label, number}, names);
      } catch (const CompileError& e) {
        errors_.emplace_back(number, e);
      }
    }
  }

  // Adds the line to lines_ only after every check has passed; blank lines and # comments add
  // nothing. The names set is shared by all lines of the manifest.
  void ParseManifestLine(const std::string& line, const SourcePos& where, std::set<std::string>& names) {
    std::string body = Trim(line);
    if (body.empty() || body[0] == '#') return;
    auto words = SplitWords(body);
    auto kind = KindOfWord(words[0]);
    if (!kind)
      throw CompileError(where, "unknown kind '" + words[0] + "' (font, background, button, picture, menu, article, module, file)");
    if (words.size() < 3) throw CompileError(where, words[0] + " ENTRY-NAME SOURCE-FILE [options]");
    ManifestLine m{*kind, ToUpperAscii(words[1]), words[2], {}, where};
    for (size_t i = 3; i < words.size(); ++i) {
      std::string k, v;
      // A bare word such as "dither" becomes a key with an empty value, so its presence is what
      // counts. A repeated option keeps its last value.
      if (SplitOption(words[i], k, v)) m.options[k] = v;
      else m.options[words[i]] = "";
    }
    // Cut before the duplicate test, so COVERPICTURE.PCX and COVERPICTURE.GFX both become
    // COVERPICTURE and the second is refused.
    if (m.name.size() > 12) {
      magazine_.findings.push_back({where, "the entry name '" + m.name + "' is longer than 12 characters; it is stored as '" +
                                               m.name.substr(0, 12) + "'"});
      m.name.resize(12);
    }
    if (!names.insert(m.name).second) throw CompileError(where, "a second entry named " + m.name);
    if (names.size() > 256) throw CompileError(where, "a library holds at most 256 entries");
    if (m.kind == EntryKind::kBackground) {
      if (haveBackground_) throw CompileError(where, "a second background: the buttons take one background's palette");
      haveBackground_ = true;
    }
    lines_.push_back(std::move(m));
  }

  std::string SourcePath(const ManifestLine& m) const { return files_.Label(m.path); }

  // Checks option names only, not their values, and throws at the first one outside the list.
  void Unknown(const ManifestLine& m, std::initializer_list<const char*> known) {
    std::set<std::string> allowed(known.begin(), known.end());
    for (const auto& [k, v] : m.options)
      if (!allowed.count(k)) throw CompileError(m.where, "unknown option '" + k + "' for " + KindWord(m.kind));
  }

  // The entry's source file as text.
  std::string SourceText(const ManifestLine& m) {
    std::vector<uint8_t> bytes = files_.Read(m.path, m.where);
    return std::string(bytes.begin(), bytes.end());
  }

  Image LoadPng(const ManifestLine& m) {
    Image image;
    std::string error;
    if (!ReadPng(files_.Read(m.path, m.where), image, error))
      throw CompileError({SourcePath(m), 0}, "cannot read the PNG: " + error);
    return image;
  }

  // The source's extension decides whether its bytes are stored as they are or compiled. Fonts and
  // the background also set systemCell_ and background_, which is why Run must build them first.
  MagazineEntry Build(const ManifestLine& m) {
    MagazineEntry e;
    e.name = m.name;
    e.kind = m.kind;
    e.where = m.where;
    e.source = m.path;
    std::string ext = Extension(m.path), file = SourcePath(m);
    auto raw = [&]() { e.bytes = files_.Read(m.path, m.where); };
    switch (m.kind) {
      case EntryKind::kFont: {
        Unknown(m, {});
        if (ext == ".fnt") {
          raw();
        } else {
          std::string text = SourceText(m);
          BitmapFont font = ParseFontFile(text, file);
          FontBuild b = BuildFontRecord(font, file);
          e.bytes = std::move(b.record);
          magazine_.findings.insert(magazine_.findings.end(), b.findings.begin(), b.findings.end());
        }
        // Bytes 52 and 53 of the record become the cell, for compiled and ready-made fonts alike.
        // The size test keeps a short .fnt from being read past its end.
        if (m.name == "SYSTEM.FNT" && e.bytes.size() >= 54) systemCell_ = {e.bytes[52], e.bytes[53]};
        break;
      }
      case EntryKind::kBackground:
      case EntryKind::kPicture: {
        Unknown(m, {"dither"});
        IndexedPicture picture;
        if (ext == ".pcx") {
          raw();
          std::string error;
          // A ready-made PCX is stored unchanged, but decoded all the same: to reject a broken one
          // and to get the background's palette.
          if (!DecodePcx(e.bytes, picture, error)) throw CompileError({file, 0}, error);
        } else {
          // A page picture is held to 126 colours, as many as there are entries from 125 to 250,
          // the range ButtonPixels keeps away from.
          picture = PictureFromPng(LoadPng(m), m.kind == EntryKind::kPicture ? 126 : 256, m.options.count("dither") > 0, m);
          e.bytes = EncodePcx(picture);
        }
        if (m.kind == EntryKind::kBackground) background_ = picture.palette;
        break;
      }
      case EntryKind::kButton: {
        Unknown(m, {"key"});
        if (ext == ".gfx") {
          raw();
          break;
        }
        // A background that is listed but failed skips the button silently; one that is not listed
        // at all is an error of its own.
        if (!background_ && haveBackground_) throw Skipped{};
        if (!background_) throw CompileError(m.where, "buttons are drawn in the background's palette: the manifest has no background");
        int key = DefaultKeyColour(m.name);
        if (auto it = m.options.find("key"); it != m.options.end()) {
          try {
            key = std::stoi(it->second);
          } catch (const std::exception&) {
            // Text that is no number joins the out-of-range values, so both get the same message.
            key = -1;
          }
          if (key < 0 || key > 255) throw CompileError(m.where, "key=" + it->second + ": a palette entry, 0 to 255");
        }
        Image image = LoadPng(m);
        // Four bytes come on top of the pixels: 320 x 204 makes 65284 and fits, 320 x 205 makes
        // 65604 and does not.
        if (4 + size_t(image.width) * size_t(image.height) > 65535)
          throw CompileError({file, 0}, "a " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                                            " button: a GFX entry holds at most 65535 bytes");
        e.bytes = EncodeBlock(image.width, image.height, ButtonPixels(image, *background_, key));
        break;
      }
      case EntryKind::kMenu: {
        Unknown(m, {});
        if (ext == ".mnu") {
          raw();
          break;
        }
        e.menu = ParseMenuSource(SourceText(m), file, magazine_.findings);
        e.bytes = EncodeMenu(*e.menu);
        break;
      }
      case EntryKind::kArticle: {
        Unknown(m, {});
        if (ext == ".art") {
          raw();
          break;
        }
        if (!systemCell_ && failed_.count("SYSTEM.FNT")) throw Skipped{};
        if (!systemCell_)
          throw CompileError(m.where, "articles are laid out in the cells of SYSTEM.FNT: the manifest has no font SYSTEM.FNT");
        // A ready-made .fnt can carry any cell size, so it is tested before the layout relies on
        // it.
        if (systemCell_->width < 2 || systemCell_->height < 1) throw CompileError(m.where, "SYSTEM.FNT has an empty cell");
        e.article = ParseArticleSource(SourceText(m), file, *systemCell_, magazine_.findings);
        e.bytes = EncodeArticle(*e.article);
        break;
      }
      case EntryKind::kModule: {
        Unknown(m, {});
        if (ext == ".mod") {
          raw();
        } else {
          e.bytes = CompileScore(SourceText(m), file, files_.LoaderFor(m.path), magazine_.findings);
        }
        // Runs on compiled scores and ready-made .mod files alike; only a fatal report stops the
        // entry.
        ModuleReport report = CheckModule(e.bytes, {file, 0});
        if (!report.fatal.empty()) throw CompileError({file, 0}, report.fatal + ": the reader cannot load it");
        break;
      }
      case EntryKind::kFile:
        Unknown(m, {});
        raw();
        break;
    }
    return e;
  }

  IndexedPicture PictureFromPng(const Image& image, int colours, bool dither, const ManifestLine& m) {
    IndexedPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    if (image.width > 0xFFFF || image.height > 0xFFFF) throw CompileError({SourcePath(m), 0}, "the picture is too large for PCX");
    bool direct = image.indexed && !image.palette.empty();
    // One pixel numbered at or above the colour limit, or beyond the palette, sends the whole
    // picture to Quantise. With 126 colours, 125 passes and 126 does not.
    if (direct)
      for (uint8_t v : image.pixels) direct &= v < colours && v < image.palette.size();
    if (direct) {
      picture.pixels = image.pixels;
      for (size_t i = 0; i < image.palette.size() && i < 256; ++i) picture.palette[i] = image.palette[i];
      return picture;
    }
    Quantised q = Quantise(image, colours, dither);
    picture.pixels = std::move(q.pixels);
    for (size_t i = 0; i < q.palette.size(); ++i) picture.palette[i] = q.palette[i];
    return picture;
  }

  std::filesystem::path folder_;
  SourceFiles files_;
  std::vector<std::pair<int, CompileError>> errors_;  // with the manifest line they belong to
  // Build errors not yet in errors_; Full() needs them to stop in time.
  size_t entryErrorCount_ = 0;
  std::set<std::string> failed_;
  Magazine magazine_;
  std::vector<ManifestLine> lines_;
  // Set while parsing, so it tells a background that failed to build from one that was never
  // listed.
  bool haveBackground_ = false;
  std::optional<TextCell> systemCell_;
  std::optional<std::array<Rgb, 256>> background_;
};

}  // namespace

const char* KindWord(EntryKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.word;
  return "file";
}

std::optional<EntryKind> KindOfWord(const std::string& word) {
  for (const auto& k : kKinds)
    if (word == k.word) return k.kind;
  return std::nullopt;
}

// Compares exactly, so pass the stored form: capitals, at most 12 characters. The pointer lasts
// only as long as entries is left unchanged; null means no such name.
const MagazineEntry* Magazine::Find(const std::string& name) const {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// PREW0.GFX and NEXT1.GFX get 0, FEL0.GFX gets 52. The test is for capitals, as manifest names are
// stored.
int DefaultKeyColour(const std::string& name) { return StartsWith(name, "PREW") || StartsWith(name, "NEXT") ? 0 : 52; }

std::vector<uint8_t> ButtonPixels(const Image& image, const std::array<Rgb, 256>& palette, int key) {
  size_t n = size_t(image.width) * size_t(image.height);
  std::vector<uint8_t> out(n);
  bool direct = image.indexed;
  // Pixel numbers are kept only if each one used has the same colour in the image's palette and
  // the background's; a single mismatch sends all opaque pixels through the colour search.
  if (direct) {
    for (size_t i = 0; i < n && direct; ++i) {
      uint8_t v = image.pixels[i];
      direct = v < image.palette.size() && image.palette[v] == palette[v];
    }
  }
  auto allowed = [](int p) { return p < 125 || p > 250; };  // 125..250 change with page pictures
  std::map<uint32_t, uint8_t> cache;
  for (size_t i = 0; i < n; ++i) {
    auto rgba = image.Rgba(i);
    // Tested before the direct copy, so transparent pixels of an indexed image become the key
    // colour too.
    if (rgba[3] < 128) {
      out[i] = uint8_t(key);
      continue;
    }
    if (direct) {
      out[i] = image.pixels[i];
      continue;
    }
    uint32_t k = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    auto it = cache.find(k);
    if (it == cache.end()) {
      int best = -1;
      long bestD = 0;
      for (int p = 0; p < 256; ++p) {
        if (!allowed(p)) continue;
        long dr = long(palette[size_t(p)][0]) - rgba[0], dg = long(palette[size_t(p)][1]) - rgba[1],
             db = long(palette[size_t(p)][2]) - rgba[2];
        // Green differences weigh most, then blue, then red: being off by 10 costs 400, 300 or
        // 200.
        long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        // Only a strictly smaller distance replaces the best, so among equal colours the lowest
        // palette entry wins.
        if (best < 0 || d < bestD) {
          best = p;
          bestD = d;
        }
      }
      it = cache.emplace(k, uint8_t(best)).first;
    }
    out[i] = it->second;
  }
  return out;
}

Magazine CompileMagazine(const std::filesystem::path& folder) { return Compiler(folder).Run(); }

// An empty result means the output may be written; otherwise it is the message to show.
std::string OutputOverwritesSource(const Magazine& magazine, const std::filesystem::path& output) {
  for (const std::filesystem::path& source : magazine.sources)
    if (SameHostFile(source, output))
      return output.string() + " is one of the magazine's sources: write the library to another file (-o KLT.LIB)";
  return {};
}

// Entries go in as the magazine holds them, in manifest order.
std::vector<uint8_t> BuildLibrary(const Magazine& magazine) {
  LibraryWriter writer;
  for (const auto& e : magazine.entries) writer.Add(e.name, e.bytes);
  return writer.Build();
}

}  // namespace tools::make
