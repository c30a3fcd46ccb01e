// klt-lib: the library linker's commands. Reading goes through the system's own library
// reader on an emulated machine whose drive C: is the library's folder.
#include "tools/klt-lib/klt_lib.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "common/library.h"
#include "common/printable.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "tools/lib/host_files.h"
#include "tools/lib/library_writer.h"
#include "tools/lib/replace_file.h"

#ifndef KLT_VERSION
// Used when the build defines no version; `--version` then prints "klt-lib unknown".
#define KLT_VERSION "unknown"
#endif

namespace tools {

namespace fs = std::filesystem;

namespace {

// Turns a command line into one of three library operations and an exit code. RunKltLib checks the
// command word and the argument count first, so Create, List and Extract index `args` without
// checks of their own. List and Extract both go through Open, which hands back a reader together
// with the emulated machine it runs on, while Create needs no machine and gathers its files in a
// LibraryWriter. The two writing commands hold the complete output in memory and call ReplaceFile
// only after their checks and reads have succeeded.
constexpr int kFailed = 1;
constexpr int kUsage = 64;

constexpr const char* kUsageText =
    "Usage: klt-lib create OUT.LIB FILE...   build a library; entry names are the\n"
    "                                        files' names in capitals (at most 12\n"
    "                                        characters, at most 256 entries)\n"
    "       klt-lib list LIB                 show the used slots: slot, name,\n"
    "                                        offset, size\n"
    "       klt-lib extract LIB NAME [DEST]  copy entry NAME into the file DEST\n"
    "                                        (default: NAME in the current folder; a\n"
    "                                        folder: NAME in it)\n"
    "       klt-lib --help | --version\n"
    "Exit codes: 0 done, 1 the command failed, 64 the command line was not\n"
    "understood.\n";

// A name from the command line or a library, quoted and with its control characters escaped.
std::string Quoted(std::string_view name) { return "'" + common::Printable(name) + "'"; }

// What a host object that is no plain file is, for messages; empty for a plain file.
std::string WhatItIs(const fs::path& p) {
  // The error_code overloads keep a failed lookup from throwing; a status that matches no test
  // falls through to the last two lines.
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (fs::is_regular_file(st)) return {};
  if (fs::is_directory(st)) return "a folder";
  if (fs::is_fifo(st)) return "a FIFO";
  if (fs::is_socket(st)) return "a socket";
  if (fs::is_character_file(st) || fs::is_block_file(st)) return "a device";
  // status() follows links, so a dangling link looks absent to the tests above. symlink_status()
  // looks at the link itself and tells the two cases apart.
  if (fs::is_symlink(fs::symlink_status(p, ec))) return "a link that leads nowhere";
  return "missing";
}

// Refuses an output that is one of the inputs: it would be replaced before, or while, it is read.
bool OutputIsAnInput(const fs::path& out, const std::vector<std::string>& inputs,
                     std::ostream& err) {
  for (const std::string& in : inputs) {
    // Compares the files, not the spellings: a link to the library or a path with an extra "."
    // counts as the same file.
    if (SameHostFile(out, in)) {
      err << "klt-lib: the output " << Quoted(out.string()) << " is the input " << Quoted(in)
          << "; write it to another file\n";
      return true;
    }
  }
  return false;
}

std::string Capitals(std::string s) {
  // Only a to z change, whatever the locale; other bytes pass through and the length stays the
  // same, so the limit in Create can be checked afterwards.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

int Create(const std::vector<std::string>& args, std::ostream& err) {
  const fs::path out = args[1];
  // The argument table guarantees two words, so begin() + 2 is in range; with exactly two the list
  // is empty.
  const std::vector<std::string> files(args.begin() + 2, args.end());
  if (files.size() > LibraryWriter::kMaxEntries) {
    err << "klt-lib: " << files.size() << " files given; a library holds at most "
        << LibraryWriter::kMaxEntries << " entries\n";
    return kFailed;
  }
  if (OutputIsAnInput(out, files, err)) return kFailed;
  LibraryWriter writer;
  std::map<std::string, std::string> names;  // entry name -> file it came from
  for (const std::string& file : files) {
    // The folder part is dropped, so a/x.dat and b/X.DAT both become X.DAT and meet in the
    // duplicate check below.
    std::string name = Capitals(fs::path(file).filename().string());
    if (name.size() > LibraryWriter::kMaxNameLength) {
      err << "klt-lib: " << Quoted(file) << ": the entry name " << Quoted(name) << " has "
          << name.size() << " characters; at most " << LibraryWriter::kMaxNameLength
          << " fit\n";
      return kFailed;
    }
    // emplace leaves an existing pair alone, so on a clash `it->second` is still the earlier file
    // and the message can name both.
    if (auto [it, fresh] = names.emplace(name, file); !fresh) {
      err << "klt-lib: " << Quoted(it->second) << " and " << Quoted(file)
          << " both give the entry name " << Quoted(name) << "\n";
      return kFailed;
    }
    std::vector<uint8_t> bytes;
    if (std::string error; !ReadRegularFile(file, bytes, error)) {
      err << "klt-lib: cannot read " << Quoted(file) << ": " << common::Printable(error) << "\n";
      return kFailed;
    }
    writer.Add(name, std::move(bytes));
  }
  // Written beside the target first, so a failed write leaves an old library as it was.
  std::vector<uint8_t> bytes;
  try {
    bytes = writer.Build();
  } catch (const LibraryError& e) {
    err << "klt-lib: " << e.what() << "\n";
    return kFailed;
  }
  if (const std::string error = ReplaceFile(out, bytes); !error.empty()) {
    err << "klt-lib: " << common::Printable(error) << "\n";
    return kFailed;
  }
  return 0;
}

// The library reader on a machine of its own, with C: on the library's folder.
struct OpenedLibrary {
  // The order of these members matters: `library` is built from *machine, and it is destroyed
  // first, while the machine still exists. Holding both by pointer keeps their addresses fixed
  // when the struct is moved out of Open.
  std::unique_ptr<platform::Machine> machine = std::make_unique<platform::Machine>();
  std::unique_ptr<common::Library> library = std::make_unique<common::Library>(*machine);
};

// Gives back a reader with the library already open, or nullopt after one message on `err`.
std::optional<OpenedLibrary> Open(const fs::path& file, std::ostream& err) {
  OpenedLibrary o;
  std::error_code ec;
  // The library named on the command line is opened wherever a link to it leads: drive C:
  // is the folder of the file itself.
  const fs::path real = fs::canonical(fs::absolute(file, ec), ec);
  // If the path could not be resolved, `real` is unusable, so the path as typed is examined. Doing
  // this before the reader opens anything matters for a FIFO, where an open for reading would wait
  // for a writer.
  const std::string what = ec ? WhatItIs(file) : WhatItIs(real);
  if (!what.empty()) {
    err << "klt-lib: cannot read " << Quoted(file.string()) << ": it is " << what << "\n";
    return std::nullopt;
  }
  platform::Dos& dos = o.machine->dos();
  dos.Mount('C', {real.parent_path()});
  dos.file_mode = 0;  // a tool only reads: a read-only library lists too
  const std::string name = real.filename().string();
  // Checked apart from OpenLibrary so that an unacceptable file name gets its own message and is
  // not reported as a bad library.
  if (!dos.HostPath(name)) {
    err << "klt-lib: " << Quoted(file.string()) << ": the file name " << Quoted(name)
        << " holds a character DOS refuses in names (\" * + , : ; < = > ? [ ] | or a control "
           "character); rename it\n";
    return std::nullopt;
  }
  // The reader can fail in two ways, by returning false or by ending the emulated program, which
  // arrives here as ProcessExit. Both become the same kind of message.
  try {
    o.library->InitLibrary();
    if (!o.library->OpenLibrary(name)) {
      err << "klt-lib: " << Quoted(file.string()) << " is not a library\n";
      return std::nullopt;
    }
  } catch (const platform::ProcessExit& e) {
    err << "klt-lib: " << Quoted(file.string()) << " is not a library (" << e.report << ")\n";
    return std::nullopt;
  }
  return o;
}

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<OpenedLibrary> lib = Open(args[1], err);
  if (!lib) return kFailed;
  out << "slot  name          offset      size\n";
  // Walks the whole directory instead of stopping at the first unused slot, so entries after a
  // hole are listed under their true slot number.
  for (uint32_t i = 0; i < common::kDirectorySlots; ++i) {
    common::Library::Slot s = lib->library->DirectorySlot(i);
    // All three fields must be zero: an empty entry also has size 0, but its name and offset keep
    // it in the list.
    if (s.name_length == 0 && s.offset == 0 && s.size == 0) continue;  // unused
    std::string name = common::Printable(s.Name());
    // The length comes from the file and may exceed 12; a slot with length 200 shows as "(length
    // 200)".
    if (s.name_length > 12) name = "(length " + std::to_string(s.name_length) + ")";
    // setw lasts for one item but left stays in force, so right has to be restored before the
    // numbers.
    out << std::setw(4) << i << "  " << std::left << std::setw(12) << name << std::right
        << std::setw(8) << s.offset << std::setw(10) << s.size << "\n";
  }
  return 0;
}

int Extract(const std::vector<std::string>& args, std::ostream& err) {
  const std::string& name = args[2];
  std::optional<OpenedLibrary> lib = Open(args[1], err);
  if (!lib) return kFailed;
  common::Library& l = *lib->library;
  // Also makes this the entry that ReadEntry and EntrySize work on below. The name may be typed in
  // either case.
  if (!l.SelectEntry(name)) {
    err << "klt-lib: no entry " << Quoted(Capitals(name)) << " in " << Quoted(args[1]) << "\n";
    return kFailed;
  }
  fs::path dest = args.size() > 3 ? fs::path(args[3]) : fs::path(name);
  std::error_code ec;
  // Must come before the input check: a folder plus the entry name may turn out to be the library
  // itself.
  if (fs::is_directory(dest, ec)) dest /= name;
  if (OutputIsAnInput(dest, {args[1]}, err)) return kFailed;
  std::vector<uint8_t> bytes, chunk(4096);
  try {
    uint16_t got = 0;
    // Only the first `got` bytes of the chunk are kept. With full reads a 10000-byte entry arrives
    // as 4096, 4096 and 1808 bytes, then 0 ends the loop; an empty entry yields an empty file.
    do {
      l.ReadEntry(chunk, uint16_t(chunk.size()), got);
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    } while (got > 0);
  } catch (const platform::ProcessExit& e) {
    err << "klt-lib: reading " << Quoted(name) << " failed (" << e.report << ")\n";
    return kFailed;
  }
  // Written whole or not at all: a full disk leaves an old file of that name as it was.
  if (const std::string error = ReplaceFile(dest, bytes); !error.empty()) {
    err << "klt-lib: " << common::Printable(error) << "\n";
    return kFailed;
  }
  // A library cut short still gives up what it holds: the file is written and the exit code stays
  // 0, with only this warning.
  if (int64_t(bytes.size()) < l.EntrySize())
    err << "klt-lib: warning: entry " << Quoted(Capitals(name)) << " has " << l.EntrySize()
        << " bytes, the file holds " << bytes.size() << " of them\n";
  return 0;
}

}  // namespace

int RunKltLib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "klt-lib: a command is needed (try --help)\n";
    return kUsage;
  }
  const std::string& command = args[0];
  // Help and version are answered before the table is consulted, so further words after them are
  // ignored.
  if (command == "--help" || command == "-h") {
    out << kUsageText;
    return 0;
  }
  if (command == "--version") {
    out << "klt-lib " << KLT_VERSION << "\n";
    return 0;
  }
  struct Arity {
    // Both bounds are inclusive and count the command word itself, so `extract LIB NAME` is 3 and
    // a DEST makes it 4.
    size_t min, max;
  };
  static const std::map<std::string, Arity> kCommands = {
      {"create", {2, SIZE_MAX}}, {"list", {2, 2}}, {"extract", {3, 4}}};
  auto it = kCommands.find(command);
  if (it == kCommands.end()) {
    err << "klt-lib: unknown command " << Quoted(command) << " (try --help)\n";
    return kUsage;
  }
  if (args.size() < it->second.min || args.size() > it->second.max) {
    err << "klt-lib: wrong number of arguments for " << Quoted(command) << " (try --help)\n";
    return kUsage;
  }
  if (command == "create") return Create(args, err);
  if (command == "list") return List(args, out, err);
  // Only extract is left, because the table lookup has already turned away other words. A new
  // command needs a table row and its own branch above.
  return Extract(args, err);
}

}  // namespace tools
