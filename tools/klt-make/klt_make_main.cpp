// klt-make: compiles a magazine source folder into KLT.LIB, checks it, exports a library.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "common/printable.h"
#include "tools/klt-make/export.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/palette.h"
#include "tools/klt-make/png_image.h"
#include "tools/klt-make/preview.h"
#include "tools/klt-make/skeleton.h"
#include "tools/klt-make/watch.h"
#include "tools/klt-make/source_files.h"
#include "tools/klt-make/text_lines.h"
#include "tools/lib/replace_file.h"
#include "tools/lib/library_writer.h"

namespace {

// Turns a command line into one command and its outcome into an exit code: 1 for work that failed
// or a check with findings, 64 for arguments that make no sense. main picks the command by the
// first word; the command then reads the other words itself, answers --help and calls the
// functions of tools::make. Load lets Check and Preview take a source folder or a finished library
// alike. Compile, Preview, Palette and Config build their output in memory and hand it to Write as
// the last step that can fail. Errors thrown on the way are printed by main.
constexpr const char* kUsage =
    "Usage: klt-make init DIR                 write a small magazine to start from\n"
    "       klt-make [compile] DIR -o KLT.LIB compile a magazine source folder\n"
    "       klt-make --check DIR|KLT.LIB      report what would look or sound wrong\n"
    "       klt-make watch DIR [--run]        compile on each change, run the reader\n"
    "       klt-make preview DIR|KLT.LIB [ARTICLE [PAGE]] -o SCREEN.PNG\n"
    "                                         draw a screen as the reader shows it\n"
    "       klt-make palette IN.PNG -o OUT.PNG  text colours for a background\n"
    "       klt-make export KLT.LIB DIR [--force]  write a library back as sources\n"
    "       klt-make config KLT.CFG [--sound DEVICE]  write a configuration file\n"
    "       klt-make --help | --version       (every command also takes --help)\n"
    "\n"
    "DIR holds magazine.txt, the manifest: one entry a line, 'KIND NAME FILE ...'.\n"
    "Start with 'klt-make init DIR'; docs/authoring.md describes the source formats.\n";

constexpr const char* kCompileHelp =
    "Usage: klt-make [compile] SOURCE_DIR -o KLT.LIB [--quiet]\n"
    "Compiles SOURCE_DIR/magazine.txt and the sources it names into one library\n"
    "file. Every error is printed as 'file:line: message' (up to 20 in one run) and\n"
    "the library is left as it was (exit code 1); what compiles but would look or\n"
    "sound wrong in the reader is printed as a warning. The library is replaced only\n"
    "as a whole, so a reader that has the old one open goes on reading it.\n"
    "  -o FILE    the library to write\n"
    "  --quiet    print no warnings\n";

constexpr const char* kCheckHelp =
    "Usage: klt-make --check SOURCE_DIR|KLT.LIB\n"
    "Reports what would look or sound wrong in the reader, one 'file:line: message'\n"
    "a line: text under a picture, pictures over 320 x 200 or with colours above\n"
    "125, titles wider than their band, menu entries over 30 characters, glyphs a\n"
    "font lacks, entry names over 12 characters, entries the reader needs but the\n"
    "library lacks, modules the player would play wrongly. Exit code 0 when there is\n"
    "nothing to report, 1 otherwise.\n";

constexpr const char* kExportHelp =
    "Usage: klt-make export KLT.LIB DIR [--force]\n"
    "Writes the library as a source folder: the menu and articles as UTF-8 text,\n"
    "pictures and buttons as PNG, fonts as BDF, modules as .mod, and magazine.txt.\n"
    "Compiling DIR gives the same library byte for byte; entries whose source form\n"
    "would not are kept as raw files. A DIR that holds files already is refused,\n"
    "unless --force lets export write over them.\n";

bool IsHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// A source folder is compiled, a file is read as a library.
tools::make::Magazine Load(const std::string& path);

// A command that could not do its work (exit code 1).
int Fail(const std::string& message) {
  // Messages quote paths and options as they were typed, so they pass through Printable before
  // they reach the terminal.
  std::fprintf(stderr, "klt-make: %s\n", common::Printable(message).c_str());
  return 1;
}

// A command line that makes no sense (exit code 64, as the other programs).
constexpr int kUsageExit = 64;
// Differs from Fail in the exit code alone, by which a script can tell a wrong call from work that
// failed.
int Usage(const std::string& message) {
  std::fprintf(stderr, "klt-make: %s\n", common::Printable(message).c_str());
  return kUsageExit;
}

// ReplaceFile returns an empty string on success and its message otherwise. The bytes are complete
// before the call, so a fault in building them cannot touch the file at `path`.
int Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (std::string error = tools::ReplaceFile(path, bytes); !error.empty()) return Fail(error);
  return 0;
}

// Reads the options, compiles, prints warnings, makes sure the output is none of the sources, and
// writes. Warnings leave the exit code at 0, unlike in Check.
int Compile(const std::vector<std::string>& args) {
  std::string source, output;
  bool quiet = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      std::fputs(kCompileHelp, stdout);
      return 0;
    }
    // An -o that is the last word has no value to take, so it falls through to the unknown option
    // message. When -o is given twice, the later one counts.
    if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
    else if (args[i] == "--quiet") quiet = true;
    else if (!args[i].empty() && args[i][0] == '-') return Usage("unknown option " + args[i] + " (see klt-make --help)");
    else if (source.empty()) source = args[i];
    else return Usage("one source folder only (see klt-make --help)");
  }
  if (source.empty() || output.empty()) return Usage("needs a source folder and -o KLT.LIB (see klt-make --help)");
  using namespace tools::make;
  // Errors in the sources leave by an exception here, so nothing below runs and an existing
  // library stays as it is.
  Magazine m = CompileMagazine(source);
  Findings findings = m.findings;
  // Findings come from two places: those noted while compiling, which travel in the magazine, and
  // those that show only in the finished whole. Check joins them in the same order.
  Findings checks = CheckMagazine(m);
  findings.insert(findings.end(), checks.begin(), checks.end());
  if (!quiet)
    for (const auto& f : findings) std::fprintf(stderr, "%s\n", f.FormatWarning().c_str());
  // This has to follow the compile, because only the compiled magazine knows which files were
  // read, and it has to precede Write, which would replace one of them.
  if (std::string error = OutputOverwritesSource(m, output); !error.empty()) return Fail(error);
  return Write(output, BuildLibrary(m));
}

// Findings are this command's result, so they go to standard output and decide the exit code; in
// Compile they are side notes on standard error. A magazine that cannot be loaded also ends with
// 1, through main.
int Check(const std::vector<std::string>& args) {
  // Help is recognised only as the sole argument; with anything beside it the count check below
  // refuses the line.
  if (args.size() == 1 && IsHelp(args[0])) {
    std::fputs(kCheckHelp, stdout);
    return 0;
  }
  if (args.size() != 1) return Usage("--check takes one source folder or library (see klt-make --check --help)");
  using namespace tools::make;
  Magazine m = Load(args[0]);
  Findings findings = m.findings;
  Findings checks = CheckMagazine(m);
  findings.insert(findings.end(), checks.begin(), checks.end());
  for (const auto& f : findings) std::printf("%s\n", f.Format().c_str());
  return findings.empty() ? 0 : 1;
}

// Writes a library back as a source folder. The target is checked before the library is read, so a
// refused folder costs nothing and stays untouched.
int Export(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  bool force = false;
  for (const auto& a : args) {
    if (IsHelp(a)) {
      std::fputs(kExportHelp, stdout);
      return 0;
    }
    if (a == "--force") force = true;
    else if (!a.empty() && a[0] == '-') return Usage("unknown option " + a + " (see klt-make export --help)");
    else plain.push_back(a);
  }
  if (plain.size() != 2) return Usage("export takes a library and a folder (see klt-make export --help)");
  std::error_code ec;
  // A path that does not exist passes, an empty folder passes, and a plain file or a filled folder
  // is refused. With `ec` these calls do not throw: a folder that cannot be listed gives false for
  // is_empty and so counts as filled. --force skips the whole test.
  if (!force && std::filesystem::exists(plain[1], ec) &&
      (!std::filesystem::is_directory(plain[1], ec) || !std::filesystem::is_empty(plain[1], ec)))
    return Fail(plain[1] + " holds files already: export into a new or empty folder, or add --force to write over them");
  // The empty position marks a fault that belongs to no source line; main then puts the program's
  // name before the message.
  std::vector<uint8_t> bytes = tools::make::ReadHostFile(plain[0], {});
  std::vector<std::string> notes;
  tools::make::ExportLibrary(bytes, plain[0], plain[1], notes);
  // Notes are for information: they go to standard error and the exit code stays 0.
  for (const auto& n : notes) std::fprintf(stderr, "klt-make: %s\n", common::Printable(n).c_str());
  return 0;
}

constexpr const char* kPreviewHelp =
    "Usage: klt-make preview SOURCE_DIR|KLT.LIB [ARTICLE [PAGE]] -o SCREEN.PNG\n"
    "Draws the reader's screen as a PNG: the menu, or page PAGE (default 1) of the\n"
    "article entry ARTICLE, with the background, buttons, titles, text and the\n"
    "page's picture.\n";

// A folder is compiled in memory and no library is written, so check and preview need no compile
// before them. Any path that is no folder goes to the library reader, which also reports a missing
// file.
tools::make::Magazine Load(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return tools::make::CompileMagazine(path);
  return tools::make::MagazineFromLibrary(tools::make::ReadHostFile(path, {}), path);
}

// The plain words count by position: the magazine, then the article, then the page. -o may stand
// anywhere among them.
int Preview(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      std::fputs(kPreviewHelp, stdout);
      return 0;
    }
    if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
    else plain.push_back(args[i]);
  }
  if (plain.empty() || plain.size() > 3 || output.empty()) return Usage("see klt-make preview --help");
  int page = 1;
  if (plain.size() == 3) {
    try {
      // stoi throws for a word without a leading number and for one too large for an int; both
      // become the usage message. Whether the article has such a page is left to PreviewScreen, as
      // the magazine is not loaded yet.
      page = std::stoi(plain[2]);
    } catch (const std::exception&) {
      return Usage("the page is a number");
    }
  }
  tools::make::Magazine m = Load(plain[0]);
  // Entry names are in upper case, so "story" on the command line finds STORY. Without an article
  // the name stays empty, which asks for the menu.
  std::string article = plain.size() > 1 ? tools::make::ToUpperAscii(plain[1]) : "";
  return Write(output, tools::make::PreviewScreen(m, article, page));
}

constexpr const char* kInitHelp =
    "Usage: klt-make init DIR\n"
    "Writes a small magazine into DIR (new or empty): fonts, background, buttons, a\n"
    "menu, an article of two pages with a picture, a tune and KLT.CFG. It compiles,\n"
    "passes --check and runs at once:\n"
    "  klt-make DIR -o DIR/KLT.LIB\n"
    "  klt93 DIR\n";

// Whether the folder is new or empty is decided in WriteSkeleton, which reports a refusal through
// `error`; here only the arguments are checked.
int Init(const std::vector<std::string>& args) {
  if (args.size() == 1 && IsHelp(args[0])) {
    std::fputs(kInitHelp, stdout);
    return 0;
  }
  // A leading dash is refused so that a mistyped option does not become the name of a new folder.
  if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) return Usage("init takes one folder (see klt-make init --help)");
  std::vector<std::string> written;
  std::string error;
  if (!tools::make::WriteSkeleton(args[0], written, error)) return Fail(error);
  // Escaped for the printed text only; the files were written under the argument exactly as given.
  std::string dir = common::Printable(args[0]);
  std::printf("Wrote a magazine of %zu files into %s. Compile it and read it:\n"
              "  klt-make %s -o %s/KLT.LIB\n  klt93 %s\n"
              "Then change %s/magazine.txt and the files it names (see docs/authoring.md).\n",
              written.size(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str());
  return 0;
}

constexpr const char* kWatchHelp =
    "Usage: klt-make watch DIR [-o KLT.LIB] [--run] [--reader PROGRAM]\n"
    "                      [-- READER-OPTIONS]\n"
    "Compiles DIR into KLT.LIB (default DIR/KLT.LIB) now and again whenever a file\n"
    "in DIR changes, printing errors and warnings as a compile does; a failed\n"
    "compile leaves the library as it was. With --run the reader runs on the library\n"
    "(in its folder, which needs a KLT.CFG) and is restarted after every compile\n"
    "that succeeds; a failed one leaves it running. PROGRAM is klt93 beside\n"
    "klt-make, else klt93 on the PATH. Ctrl+C ends the watch and the reader.\n";

// klt93 beside this program (installed together), in the build tree, or on the PATH.
std::string DefaultReader() {
  std::error_code ec;
  // On Linux this link leads to the running program itself, so the folder is right even when
  // klt-make was started through the PATH or from elsewhere.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // The installed neighbour comes before the build tree. From /b/tools/klt-make the second
    // candidate is /b/tools/klt-make/../../reader/shell/klt93, which lexically_normal shortens to
    // /b/reader/shell/klt93.
    for (const auto& candidate : {self.parent_path() / "klt93", self.parent_path() / "../../reader/shell/klt93"})
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  // A bare name without a folder leaves the search along the PATH to the start of the reader.
  return "klt93";
}

// Fills in the WatchOptions and hands over to Watch, whose result becomes the exit code. The
// reader options are only passed on, not checked.
int WatchCommand(const std::vector<std::string>& args) {
  tools::make::WatchOptions o;
  std::string source, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      std::fputs(kWatchHelp, stdout);
      return 0;
    }
    if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
    else if (args[i] == "--run") o.run = true;
    else if (args[i] == "--reader" && i + 1 < args.size()) o.reader = args[++i];
    else if (args[i] == "--") {
      // Everything after "--" belongs to the reader, even words this command knows: --help before
      // it prints this command's help, --help after it reaches the reader.
      o.readerArgs.assign(args.begin() + long(i) + 1, args.end());
      break;
    } else if (!args[i].empty() && args[i][0] == '-') return Usage("unknown option " + args[i] + " (see klt-make watch --help)");
    else if (source.empty()) source = args[i];
    else return Usage("one source folder only (see klt-make watch --help)");
  }
  if (source.empty()) return Usage("watch needs a source folder (see klt-make watch --help)");
  std::error_code ec;
  // Checked here so that a mistyped name ends at once instead of starting a watch on nothing; with
  // `ec` a missing path gives false and no exception.
  if (!std::filesystem::is_directory(source, ec)) return Fail(source + " is not a folder");
  o.source = source;
  o.output = output.empty() ? std::filesystem::path(source) / "KLT.LIB" : std::filesystem::path(output);
  // A program named with --reader wins; the search for klt93 runs only without one.
  if (o.reader.empty()) o.reader = DefaultReader();
  return tools::make::Watch(o);
}

constexpr const char* kPaletteHelp =
    "Usage: klt-make palette PICTURE.PNG -o BACKGROUND.PNG [--dither]\n"
    "                        [--light RRGGBB] [--dark RRGGBB]\n"
    "Gives an ordinary RGB picture the palette a background needs under additive\n"
    "text: it is reduced to at most 44 colours in entries 0-20 and 56-78, and each\n"
    "gets a text colour 23 entries above it, the light one (default FCF8E4) or the\n"
    "dark one (default 0C0C14), whichever contrasts more. 52, the buttons' key\n"
    "colour, becomes the bottom bar's colour. Prints the lowest contrast reached\n"
    "(4.5:1 and above reads well).\n";

// Length and digits are checked first, because stoul by itself would also take a sign, spaces or
// "0x". FCF8E4 splits into FC, F8 and E4, as each cast keeps the lowest 8 bits. `out` is left
// alone when the text is refused.
bool HexColour(const std::string& text, tools::make::Rgb& out) {
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  unsigned long v = std::stoul(text, nullptr, 16);
  out = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  return true;
}

// Reads a picture, has its palette designed for text, writes the result and then reports the
// contrast. A low contrast or an unusual size is only mentioned, and the exit code stays 0.
int Palette(const std::vector<std::string>& args) {
  std::string input, output;
  bool dither = false;
  // Optional, so that a colour not given differs from black given as 000000.
  std::optional<tools::make::Rgb> light, dark;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      std::fputs(kPaletteHelp, stdout);
      return 0;
    }
    tools::make::Rgb c{};
    if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
    else if (args[i] == "--dither") dither = true;
    else if ((args[i] == "--light" || args[i] == "--dark") && i + 1 < args.size()) {
      // Noted before ++i moves on to the value, after which args[i] is no longer the option. The
      // message below reaches back with args[i - 1] for the same reason.
      bool isLight = args[i] == "--light";
      if (!HexColour(args[++i], c)) return Usage(args[i - 1] + " takes a colour as RRGGBB");
      (isLight ? light : dark) = c;
    } else if (!args[i].empty() && args[i][0] == '-') return Usage("unknown option " + args[i] + " (see klt-make palette --help)");
    else if (input.empty()) input = args[i];
    else return Usage("one picture only (see klt-make palette --help)");
  }
  if (input.empty() || output.empty()) return Usage("palette needs a picture and -o BACKGROUND.PNG (see klt-make palette --help)");
  // The picture is the author's original: the background never replaces it.
  if (tools::SameHostFile(input, output))
    return Fail(output + " is the picture itself: write the background to another file");
  tools::make::Image image;
  std::string error;
  // Two kinds of failure meet here: ReadHostFile throws when the file cannot be read, while
  // ReadPng returns false and explains in `error` when the bytes are no usable picture.
  if (!tools::make::ReadPng(tools::make::ReadHostFile(input, {}), image, error)) return Fail(input + ": " + error);
  tools::make::TextPalette p = tools::make::DesignTextPalette(image, dither, light, dark);
  // A failed write returns its exit code before the report below, which would otherwise describe a
  // background that does not exist.
  if (int e = Write(output, tools::make::WriteIndexedPng(p.width, p.height, p.pixels, {p.palette.begin(), p.palette.end()})))
    return e;
  std::printf("%d colours in entries 0-20 and 56-78, each with a text colour 23 above; the lowest text contrast is "
              "%.1f:1 (entry %d)\n", p.colours, p.lowestContrast, p.lowestEntry);
  if (p.lowestContrast < 4.5)
    std::printf("Below 4.5:1 text is hard to read there: make the picture lighter or darker where the text goes, or "
                "choose other --light/--dark colours.\n");
  if (p.width != 800 || p.height != 600) std::printf("The picture is %d x %d; a background is 800 x 600.\n", p.width, p.height);
  return 0;
}

constexpr const char* kConfigHelp =
    "Usage: klt-make config KLT.CFG [--sound DEVICE] [--video N]\n"
    "Writes the reader's 83-byte configuration file, as the installer would, so that\n"
    "a magazine built here runs at once. DEVICE is blaster (the default: Sound\n"
    "Blaster, port 22Ch), covox1 (378h), covox2 (278h), speaker (42h) or none; N is\n"
    "the installer's video driver row (0, the default, for none).\n";

// Builds the configuration record from defaults and options and writes it. Every option is checked
// before the write, so a wrong value leaves an existing file unchanged.
int Config(const std::vector<std::string>& args) {
  std::string output;
  uint8_t device = common::sound_device::kSoundBlaster;
  int video = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      std::fputs(kConfigHelp, stdout);
      return 0;
    }
    if (args[i] == "--sound" && i + 1 < args.size()) {
      const std::string& d = args[++i];
      if (d == "none") device = common::sound_device::kNoSound;
      else if (d == "speaker") device = common::sound_device::kPcSpeaker;
      else if (d == "covox1") device = common::sound_device::kCovoxLpt1;
      else if (d == "covox2") device = common::sound_device::kCovoxLpt2;
      else if (d == "blaster") device = common::sound_device::kSoundBlaster;
      else return Usage("--sound " + d + ": blaster, covox1, covox2, speaker or none");
    } else if (args[i] == "--video" && i + 1 < args.size()) {
      try {
        video = std::stoi(args[++i]);
      } catch (const std::exception&) {
        // A word that is no number becomes -1 and so shares the range message below with values
        // such as 31. What passes is 0 to 30 and fits the record's single byte.
        video = -1;
      }
      if (video < 0 || video > 30) return Usage("--video takes a driver row from 0 to 30");
    } else if (output.empty() && !args[i].empty() && args[i][0] != '-') {
      output = args[i];
    } else {
      return Usage("see klt-make config --help");
    }
  }
  if (output.empty()) return Usage("config needs the file to write (see klt-make config --help)");
  common::ConfigRecord record;
  record.configSignature = common::kConfigSignatureText;
  record.soundDevice = device;
  // The device doubles as the index into the port table. It can only be one of the constants
  // chosen above, since other names were refused, so port and device always belong together.
  record.outputPort = common::DevicePorts[device];
  record.videoAdapter = uint8_t(video);
  auto bytes = record.ToBytes();
  return Write(output, {bytes.begin(), bytes.end()});
}

}  // namespace

// Finds the command, passes it the words after its name, and turns exceptions into a message and
// exit code 1.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Past a file size limit a write then fails with EFBIG, and the output is left as it was,
  // instead of the process being killed half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    // Called with nothing, the program prints the usage to standard error and exits with 64; when
    // help is asked for, the same text goes to standard output with 0.
    if (args.empty()) {
      std::fputs(kUsage, stderr);
      return kUsageExit;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args[0] == "--version") {
      std::puts("klt-make " KLT_MAKE_VERSION);
      return 0;
    }
    if (args[0] == "--check") return Check({args.begin() + 1, args.end()});
    if (args[0] == "export") return Export({args.begin() + 1, args.end()});
    if (args[0] == "preview") return Preview({args.begin() + 1, args.end()});
    if (args[0] == "config") return Config({args.begin() + 1, args.end()});
    if (args[0] == "init") return Init({args.begin() + 1, args.end()});
    if (args[0] == "watch") return WatchCommand({args.begin() + 1, args.end()});
    if (args[0] == "palette") return Palette({args.begin() + 1, args.end()});
    if (args[0] == "compile") return Compile({args.begin() + 1, args.end()});
    // Any other first word is taken as the source folder of a compile, which is why "compile" may
    // be left out. A folder named like a command needs the long form: "klt-make compile export -o
    // KLT.LIB". Unknown options end up here too and are refused by Compile.
    return Compile(args);
  } catch (const tools::make::CompileError& e) {
    // Faults of the command's own files (no source position) say whose message they are.
    std::fprintf(stderr, "%s%s\n", e.where().file.empty() ? "klt-make: " : "", e.what());
    // The message was printed without Printable, unlike in Fail, so names inside a CompileError
    // have to be escaped when the error is made.
    return 1;
  } catch (const tools::LibraryError& e) {
    std::fprintf(stderr, "klt-make: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    // Takes what the two handlers above do not, such as a file system error or a lack of memory,
    // so that it ends with a message and not by terminating the process. It has to stay last, as
    // the most general type.
    std::fprintf(stderr, "klt-make: %s\n", e.what());
    return 1;
  }
}
