// Tests of the DOS layer: confined paths, drives and disks, Pascal file semantics, heap, exit.
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/temp_folder_test_support.h"
#include "platform/host_io.h"
#include "platform/machine.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Drives the Dos object of a machine whose C: is a temporary folder and compares its answers with
// the host files, the emulated memory and the exceptions thrown. Path and open calls return DOS
// error numbers, while run-time errors and Halt throw ProcessExit, which ExitCode turns back into
// a number. The fixture builds its machine at the first call of dos(), so a test must change the
// profile before that. OverlayTest lays a second folder over C: and compares snapshots of both.
// Bytes makes counting data, so that a value read back tells the offset it came from.
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> v(n);
  // The cast wraps at 256, so longer data repeats: with first 0, byte 256 is 0 again.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
  return v;
}

// A machine whose C: is a fresh folder.
struct DosFixture : ::testing::Test {
  TempFolder folder;
  MachineProfile profile;
  std::unique_ptr<Machine> machine;
  // Calls dos() for its side effect, since the pointer is null until the machine has been built.
  Machine* machine_for_io() {
    dos();
    return machine.get();
  }
  Dos& dos() {
    // Later calls give back the same machine, so mounts, file_mode and the heap last through a
    // test.
    if (!machine) {
      machine = std::make_unique<Machine>(profile);
      machine->dos().Mount('C', {folder.path()});
    }
    return machine->dos();
  }
};

// Gives -1 when f returns normally, and leaves the report untouched then. Exceptions of other
// types pass through to the test.
int ExitCode(const std::function<void()>& f, std::string* report = nullptr) {
  try {
    f();
  } catch (const ProcessExit& e) {
    if (report) *report = e.report;
    return e.code;
  }
  return -1;
}

// --- Paths ---------------------------------------------------------------------------------

using PathTest = DosFixture;

TEST_F(PathTest, LookupIsCaseInsensitiveAndConfinedToTheDrive) {
  folder.Write("klt.lib", "lib");
  folder.Write("Sub/Deep/File.Txt", "deep");
  // Lies in the root of C:, so a lookup that simply dropped a ".." at the root would find it and
  // the case below would fail.
  folder.Write("outside-marker", "x");
  struct Case {
    const char* path;
    int reset_error;  // Reset's answer
  } cases[] = {
      {"KLT.LIB", 0},
      {"klt.lib", 0},
      {"C:\\KLT.LIB", 0},
      {"C:KLT.LIB", 0},
      {"\\SUB\\DEEP\\FILE.TXT", 0},
      {"sub/deep/file.txt", 0},  // either separator
      {"SUB\\.\\DEEP\\..\\DEEP\\FILE.TXT", 0},
      {"SUB\\MISSING\\FILE.TXT", dos_error::kPathNotFound},
      {"NOFILE", dos_error::kFileNotFound},
      {"..\\KLT.LIB", dos_error::kPathNotFound},               // no ".." past the root
      {"SUB\\..\\..\\KLT.LIB", dos_error::kPathNotFound},
      {"\\..\\outside-marker", dos_error::kPathNotFound},
      {"/etc/passwd", dos_error::kPathNotFound},               // a host absolute path is a DOS one
      {"Q:\\KLT.LIB", dos_error::kPathNotFound},               // drive not mounted
      {"K*.LIB", dos_error::kPathNotFound},                    // wildcards are no names
      {"SUB", dos_error::kAccessDenied},                       // a folder is no file
      {"C:\\", dos_error::kAccessDenied},
  };
  for (const Case& c : cases) {
    DosFile f;
    // The unmounted drive gives path not found because Reset translates the invalid-drive error of
    // the lookup. The file left open by a good case is closed by the destructor of f.
    EXPECT_EQ(dos().Reset(f, c.path, 1), c.reset_error) << c.path;
  }
}

// Of names that differ only in case, the one in capitals (as DOS asks) wins, then the first
// in byte order, whatever order the folder lists them in.
TEST_F(PathTest, OfNamesDifferingInCaseTheExactOneWinsThenTheFirstInByteOrder) {
  // In the second case no name is all capitals, so byte order decides: K (4B hex) comes before k
  // (6B hex), and Klt.Lib beats both others. The last case applies the rule to a file inside a
  // folder.
  struct Case {
    std::vector<std::string> files;  // each holds its own name
    const char* dos_name;
    const char* read;
  } cases[] = {
      {{"klt.lib", "KLT.LIB", "Klt.Lib"}, "klt.lib", "KLT.LIB"},
      {{"klt.lib", "Klt.Lib", "kLT.LIB"}, "KLT.LIB", "Klt.Lib"},
      {{"klt.lib"}, "KLT.LIB", "klt.lib"},
      {{"SUB/FILE.TXT", "SUB/file.txt"}, "sub\\file.txt", "SUB/FILE.TXT"},
  };
  for (const Case& c : cases) {
    TempFolder here;
    // Names that differ in case must be separate files here, so the test needs a case-sensitive
    // host file system. Since a file holds its own name, the bytes read tell which one was opened.
    for (const std::string& f : c.files) here.Write(f, f);
    Machine m;
    m.dos().Mount('C', {here.path()});
    Dos& d = m.dos();
    DosFile f;
    ASSERT_EQ(d.Reset(f, c.dos_name, 1), 0) << c.dos_name;
    std::string got(64, '\0');
    uint16_t n = 0;
    // The buffer is larger than the file, so the count is passed to make the short read no error.
    // With a record size of 1 it is the length of the name.
    d.BlockRead(f, std::span(reinterpret_cast<uint8_t*>(got.data()), got.size()), uint16_t(got.size()), &n);
    d.Close(f);
    EXPECT_EQ(got.substr(0, n), c.read) << c.dos_name;
  }
}

TEST_F(PathTest, LinksAreFollowedOnlyInsideTheDrive) {
  TempFolder outside;
  outside.Write("SECRET", "secret");
  folder.Write("REAL.TXT", "real");
  fs::create_symlink(folder / "REAL.TXT", folder / "INSIDE.LNK");
  fs::create_symlink(outside / "SECRET", folder / "OUT.LNK");
  fs::create_directory_symlink(outside.path(), folder / "OUTDIR");
  // The target does not exist. Opening the link with O_CREAT would make the file outside the
  // drive, which the check for NEW further down would show.
  fs::create_symlink(outside / "NEW", folder / "DANGLE.LNK");

  DosFile f;
  // The file stays open after this. The next Reset closes it before looking at the new path, so f
  // can be used again without a Close.
  EXPECT_EQ(dos().Reset(f, "INSIDE.LNK", 1), 0);
  EXPECT_EQ(dos().Reset(f, "OUT.LNK", 1), dos_error::kAccessDenied);
  // A link to a folder outside fails as a missing path, while a link to a file outside fails as
  // access denied.
  EXPECT_EQ(dos().Reset(f, "OUTDIR\\SECRET", 1), dos_error::kPathNotFound);
  EXPECT_EQ(dos().Rewrite(f, "OUT.LNK", 1), dos_error::kAccessDenied);
  EXPECT_EQ(dos().Rewrite(f, "DANGLE.LNK", 1), dos_error::kAccessDenied);
  EXPECT_EQ(dos().Rewrite(f, "OUTDIR\\NEW", 1), dos_error::kPathNotFound);
  EXPECT_EQ(dos().ChDir("OUTDIR"), dos_error::kPathNotFound);
  EXPECT_EQ(dos().Erase("OUT.LNK"), dos_error::kAccessDenied);
  EXPECT_FALSE(fs::exists(outside / "NEW"));
  EXPECT_EQ(outside.Read("SECRET").size(), 6u);
  EXPECT_FALSE(dos().HostPath("..\\X").has_value());
}

// A FIFO or socket in a drive is no file for DOS: opening one must neither block (a FIFO
// waits for a writer) nor read without end. Each call runs on its own thread; one that has
// not returned after 5 s is released by opening the FIFOs' other ends and fails the test.
TEST_F(PathTest, HostObjectsThatAreNoFileOrFolderAreNotFound) {
  ASSERT_EQ(::mkfifo((folder / "KLT.LIB").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((folder / "KLT.CFG").c_str(), 0666), 0);
  fs::create_symlink(folder / "KLT.LIB", folder / "FIFO.LNK");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (folder / "SOCK.FNT").string();
  // Strictly less, so that a zero byte of the cleared address still ends the path.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto unblocked = [&](const std::function<int()>& call) {
    std::future<int> answer = std::async(std::launch::async, call);
    if (answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return answer.get();
    for (const char* name : {"KLT.LIB", "KLT.CFG"}) {
      // The reading end must be opened first: a non-blocking open for writing fails on a FIFO that
      // has no reader. Between them the two opens release a call stuck on either side.
      const int r = ::open((folder / name).c_str(), O_RDONLY | O_NONBLOCK);
      const int w = ::open((folder / name).c_str(), O_WRONLY | O_NONBLOCK);
      if (r >= 0) ::close(r);
      if (w >= 0) ::close(w);
    }
    // Waits for the released call to finish before the objects it refers to go out of scope. Its
    // answer no longer matters, since -1 matches no expected error.
    answer.get();
    return -1;  // it blocked
  };
  struct Case {
    const char* path;
    // Reset reports these objects as absent, but Rewrite must not take the name as free, so it
    // answers access denied. Below a FIFO there is no folder, hence path not found from both.
    int reset_error, rewrite_error;
  } cases[] = {
      {"KLT.LIB", dos_error::kFileNotFound, dos_error::kAccessDenied},
      {"klt.cfg", dos_error::kFileNotFound, dos_error::kAccessDenied},
      {"FIFO.LNK", dos_error::kFileNotFound, dos_error::kAccessDenied},
      {"SOCK.FNT", dos_error::kFileNotFound, dos_error::kAccessDenied},
      {"KLT.LIB\\X", dos_error::kPathNotFound, dos_error::kPathNotFound},
  };
  dos();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Mode 0 opens for reading alone, while mode 2 first checks the read-only attribute and then
    // opens for both. Neither way may block.
    for (uint8_t mode : std::initializer_list<uint8_t>{0, 2}) {
      dos().file_mode = mode;
      EXPECT_EQ(unblocked([&] {
                  DosFile f;
                  return dos().Reset(f, c.path, 1);
                }),
                c.reset_error);
    }
    EXPECT_EQ(unblocked([&] {
                DosFile f;
                return dos().Rewrite(f, c.path, 1);
              }),
              c.rewrite_error);
    // Erase checks its path with the same helper as Reset, so the same error is expected.
    EXPECT_EQ(dos().Erase(c.path), c.reset_error);
  }
  EXPECT_EQ(dos().ChDir("KLT.LIB"), dos_error::kPathNotFound);
  // Neither Rewrite nor Erase may have replaced or removed the FIFO.
  EXPECT_TRUE(fs::is_fifo(folder / "KLT.LIB"));
  ::close(sock);
}

TEST_F(PathTest, NewNamesAreMadeInCapitalsAndExistingOnesKeepTheirHostSpelling) {
  folder.Write("Mixed.Txt", "old");
  DosFile f;
  ASSERT_EQ(dos().Rewrite(f, "new.txt", 1), 0);
  dos().Close(f);
  // Must empty the existing Mixed.Txt. On a case-sensitive host, creating the name in capitals
  // would leave two files that are one name to DOS.
  ASSERT_EQ(dos().Rewrite(f, "MIXED.TXT", 1), 0);
  dos().Close(f);
  EXPECT_TRUE(fs::exists(folder / "NEW.TXT"));
  EXPECT_TRUE(fs::exists(folder / "Mixed.Txt"));
  EXPECT_FALSE(fs::exists(folder / "MIXED.TXT"));
  EXPECT_EQ(*dos().HostPath("mixed.txt"), folder / "Mixed.Txt");
}

TEST_F(PathTest, CurrentDirectoryIsKeptPerDrive) {
  TempFolder d;
  fs::create_directories(folder / "KLT" / "SUB");
  dos().Mount('D', {d.path()});
  EXPECT_EQ(dos().GetCurrentDir(), "C:\\");
  // The path is given in small letters but the current directory is reported in capitals.
  EXPECT_EQ(dos().ChDir("klt"), 0);
  EXPECT_EQ(dos().GetCurrentDir(), "C:\\KLT");
  EXPECT_EQ(dos().ChDir("SUB"), 0);
  EXPECT_EQ(dos().GetCurrentDir(), "C:\\KLT\\SUB");
  EXPECT_EQ(dos().ChDir(".."), 0);
  EXPECT_EQ(dos().MkDir("D:\\MAG"), 0);
  EXPECT_EQ(dos().ChDir("D:\\MAG"), 0);  // a drive in the path becomes current too
  EXPECT_EQ(dos().current_drive(), 'D');
  EXPECT_EQ(dos().GetCurrentDir(), "D:\\MAG");
  EXPECT_EQ(dos().GetCurrentDir('C'), "C:\\KLT");
  folder.Write("KLT/HERE.TXT", "x");
  DosFile f;
  // D: is current here, yet the name resolves to C:\KLT\HERE.TXT, because a drive letter without a
  // backslash starts from that drive's own directory.
  EXPECT_EQ(dos().Reset(f, "C:HERE.TXT", 1), 0);  // relative to C:'s own directory
  dos().SetCurrentDrive('C');
  EXPECT_EQ(dos().Reset(f, "HERE.TXT", 1), 0);

  EXPECT_EQ(dos().ChDir("NOWHERE"), dos_error::kPathNotFound);
  // ChDir passes on the invalid-drive error that Reset and Rewrite turn into path not found.
  EXPECT_EQ(dos().ChDir("Q:\\"), dos_error::kInvalidDrive);
  EXPECT_EQ(dos().MkDir("SUB"), dos_error::kAccessDenied);  // exists
  EXPECT_EQ(dos().MkDir("A\\B"), dos_error::kPathNotFound);
  // None of the failed calls above may have moved the current directory.
  EXPECT_EQ(dos().GetCurrentDir(), "C:\\KLT");
}

TEST_F(PathTest, FloppyDriveHasSeveralDisks) {
  TempFolder disk1, disk2;
  disk1.Write("DISK1.TXT", "1");
  disk2.Write("DISK2.TXT", "2");
  fs::create_directory(disk1 / "DIR");
  dos().Mount('A', {disk1.path(), disk2.path()});
  DosFile f;
  EXPECT_EQ(dos().ChDir("A:\\DIR"), 0);
  EXPECT_EQ(dos().Reset(f, "A:\\DISK1.TXT", 1), 0);
  EXPECT_EQ(dos().Reset(f, "A:\\DISK2.TXT", 1), dos_error::kFileNotFound);
  // The drive letter is accepted in small letters too.
  EXPECT_TRUE(dos().InsertDisk('a', 2));
  EXPECT_EQ(dos().GetCurrentDir('A'), "A:\\");  // a new disk starts at its root
  EXPECT_EQ(dos().Reset(f, "A:\\DISK2.TXT", 1), 0);
  EXPECT_EQ(dos().Reset(f, "A:\\DISK1.TXT", 1), dos_error::kFileNotFound);
  // Disks count from 1 and A: has two, so both 3 and 0 are refused, as is a drive that is not
  // mounted.
  EXPECT_FALSE(dos().InsertDisk('A', 3));
  EXPECT_FALSE(dos().InsertDisk('A', 0));
  EXPECT_FALSE(dos().InsertDisk('B', 1));
}

TEST_F(PathTest, TheDiskChangeKeyTakesTheNextDiskOfTheFirstDriveWithSeveral) {
  TempFolder d1, d2, d3;
  HostIo io(*machine_for_io());
  // With a single disk in the only drive there is nothing to change to, and the result is empty.
  EXPECT_FALSE(io.NextDisk());  // C: alone
  dos().Mount('A', {d1.path()});
  dos().Mount('B', {d1.path(), d2.path(), d3.path()});
  // B: starts with disk 1, so the first change gives 2, and after 3 it wraps to 1. A: is passed
  // over because it has one disk.
  const int expected[] = {2, 3, 1, 2};
  for (int disk : expected) {
    auto change = io.NextDisk();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->drive, 'B');
    EXPECT_EQ(change->disk, disk);
    EXPECT_EQ(change->disks, 3);
    EXPECT_EQ(dos().CurrentDisk('B'), disk);
  }
  EXPECT_EQ(dos().DiskCount('A'), 1);
  EXPECT_EQ(dos().DiskCount('D'), 0);
}

// --- Overlays ------------------------------------------------------------------------------

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Every file below a folder with its contents, to show that a folder stayed as it was.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = e.path().lexically_relative(root).string();
    if (e.is_directory()) {
      // The slash keeps a folder apart from an empty file of the same name, and lets an added
      // empty folder show up as a difference.
      files[rel + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      files[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

// C: on a magazine folder with an overlay over it.
struct OverlayTest : DosFixture {
  TempFolder overlay;
  void SetUp() override {
    folder.Write("KLT.LIB", "library");
    folder.Write("Sub/Notes.Txt", "notes");
    folder.Write("LOCKED.DAT", "locked");
    folder.MakeReadOnly("LOCKED.DAT");
    // The first use of dos() is here, so the machine already exists, with the overlay set, when
    // the body of a test begins.
    ASSERT_TRUE(dos().SetOverlay('C', 1, overlay.path()));
  }
  std::string ReadAll(std::string_view path) {
    DosFile f;
    // Mode 0 lets a read-only file open. The default of 2 is put back right after Reset, so that
    // later calls of the test ask for write access again.
    dos().file_mode = 0;
    EXPECT_EQ(dos().Reset(f, path, 1), 0) << path;
    dos().file_mode = 2;
    // A failed EXPECT does not stop the function, and FileSize on a closed file would throw.
    if (!f.is_open()) return "";
    std::string s(dos().FileSize(f), '\0');
    // No count is passed, so a short read would end in error 100 instead of returning part of the
    // text. An empty file asks for 0 records and passes.
    dos().BlockRead(f, std::span(reinterpret_cast<uint8_t*>(s.data()), s.size()), uint16_t(s.size()));
    dos().Close(f);
    return s;
  }
  // Relies on file_mode being 2. For a file found just in the lower folder, Reset opens the
  // original for reading and the first BlockWrite swaps in a copy from the overlay.
  void WriteAt(std::string_view path, uint32_t at, std::string_view text) {
    DosFile f;
    ASSERT_EQ(dos().Reset(f, path, 1), 0) << path;
    dos().Seek(f, at);
    dos().BlockWrite(f, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     uint16_t(text.size()));
    dos().Close(f);
  }
};

TEST_F(OverlayTest, WritesLandInTheOverlayAndNeverReachTheFolder) {
  auto before = Snapshot(folder.path());
  DosFile f;
  // Opened for read/write but only read: nothing is copied.
  ASSERT_EQ(dos().Reset(f, "klt.lib", 1), 0);
  dos().Close(f);
  EXPECT_TRUE(Snapshot(overlay.path()).empty());

  // Replaces bytes 3 to 5 of "library", which gives "libRARy". The untouched bytes around them
  // show that the whole file was copied and not just the part written.
  WriteAt("KLT.LIB", 3, "RAR");  // the first write copies the file up, keeping the offset
  WriteAt("SUB\\NOTES.TXT", 0, "N");
  ASSERT_EQ(dos().Rewrite(f, "SUB\\NEW.DAT", 1), 0);
  dos().Close(f);
  EXPECT_EQ(dos().MkDir("SAVES"), 0);
  ASSERT_EQ(dos().Rewrite(f, "SAVES\\ONE", 1), 0);
  dos().Close(f);

  EXPECT_EQ(ReadAll("KLT.LIB"), "libRARy");
  EXPECT_EQ(ReadAll("sub\\notes.txt"), "Notes");
  EXPECT_EQ(ReadAll("SAVES\\ONE"), "");
  EXPECT_EQ(dos().ChDir("SAVES"), 0);
  EXPECT_EQ(Snapshot(folder.path()), before);
  // The copies keep the folder's spelling of the names they shadow.
  EXPECT_EQ(Text(overlay.Read("files/KLT.LIB")), "libRARy");
  EXPECT_EQ(Text(overlay.Read("files/Sub/Notes.Txt")), "Notes");
  EXPECT_TRUE(fs::exists(overlay / "files/Sub/NEW.DAT"));
}

TEST_F(OverlayTest, ErasedFilesStayInTheFolderButAreGoneForTheProgram) {
  auto before = Snapshot(folder.path());
  // The file is in the lower folder alone, so nothing is removed. A marker in the overlay hides it
  // from later lookups.
  EXPECT_EQ(dos().Erase("KLT.LIB"), 0);
  DosFile f;
  EXPECT_EQ(dos().Reset(f, "KLT.LIB", 1), dos_error::kFileNotFound);
  EXPECT_EQ(dos().Erase("KLT.LIB"), dos_error::kFileNotFound);
  // Erase has two things to do here: remove the copy, then look the path up again and mark the
  // lower file that would otherwise reappear.
  WriteAt("SUB\\NOTES.TXT", 0, "X");  // a copied-up file erased hides the lower one too
  EXPECT_EQ(dos().Erase("SUB\\NOTES.TXT"), 0);
  EXPECT_EQ(dos().Reset(f, "SUB\\NOTES.TXT", 1), dos_error::kFileNotFound);
  // The new file must show in spite of the marker left by Erase, and must be empty instead of
  // holding the old "library".
  ASSERT_EQ(dos().Rewrite(f, "KLT.LIB", 1), 0);  // made anew
  dos().Close(f);
  EXPECT_EQ(ReadAll("KLT.LIB"), "");
  EXPECT_EQ(Snapshot(folder.path()), before);
}

TEST_F(OverlayTest, AFilesOwnReadOnlyAttributeStillHolds) {
  DosFile f;
  EXPECT_EQ(dos().Reset(f, "LOCKED.DAT", 1), dos_error::kAccessDenied);
  EXPECT_EQ(dos().Rewrite(f, "LOCKED.DAT", 1), dos_error::kAccessDenied);
  EXPECT_EQ(dos().Erase("LOCKED.DAT"), dos_error::kAccessDenied);
  EXPECT_EQ(ReadAll("LOCKED.DAT"), "locked");
  // The refusals must come before anything is prepared in the overlay, so not even a folder may be
  // left there.
  EXPECT_TRUE(Snapshot(overlay.path()).empty());
}

TEST_F(OverlayTest, TheOverlaysOwnFoldersAndPathsOutsideStayHidden) {
  // Also creates the overlay's files folder, which the link made below needs. The Erase after it
  // leaves a marker, so both inner folders of the overlay are in use when the paths are tried.
  WriteAt("KLT.LIB", 0, "L");
  EXPECT_EQ(dos().Erase("SUB\\NOTES.TXT"), 0);
  TempFolder outside;
  outside.Write("SECRET", "s");
  fs::create_symlink(outside / "SECRET", overlay / "files" / "OUT.LNK");
  DosFile f;
  EXPECT_EQ(dos().Reset(f, "FILES\\KLT.LIB", 1), dos_error::kPathNotFound);
  EXPECT_EQ(dos().ChDir("ERASED"), dos_error::kPathNotFound);
  EXPECT_EQ(dos().Reset(f, "OUT.LNK", 1), dos_error::kAccessDenied);
  EXPECT_EQ(dos().Reset(f, "..\\KLT.LIB", 1), dos_error::kPathNotFound);
  // C: was mounted with one folder, so it has no disk 2 to lay an overlay over.
  EXPECT_FALSE(dos().SetOverlay('C', 2, overlay.path()));
  EXPECT_FALSE(dos().SetOverlay('Q', 1, overlay.path()));
}

// --- Files ---------------------------------------------------------------------------------

using FileTest = DosFixture;

TEST_F(FileTest, DefaultModeAsksForWriteAccessSoReadOnlyFilesAreRefused) {
  folder.Write("RO.DAT", "data");
  folder.MakeReadOnly("RO.DAT");
  DosFile f;
  EXPECT_EQ(dos().file_mode, 2);
  EXPECT_EQ(dos().Reset(f, "RO.DAT", 1), dos_error::kAccessDenied);
  EXPECT_EQ(dos().Rewrite(f, "RO.DAT", 1), dos_error::kAccessDenied);
  EXPECT_EQ(dos().Erase("RO.DAT"), dos_error::kAccessDenied);
  dos().file_mode = 0;
  ASSERT_EQ(dos().Reset(f, "RO.DAT", 1), 0);
  std::vector<uint8_t> buf(4);
  dos().BlockRead(f, buf, 4);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "data");
  // The file was opened in mode 0, so writing is refused by a thrown run-time error, although the
  // same number is a plain return value from Reset.
  EXPECT_EQ(ExitCode([&] { dos().BlockWrite(f, buf, 1); }), dos_error::kAccessDenied);
  // The mode is checked before the path is looked up, so the file's own state does not affect the
  // answer.
  dos().file_mode = 7;
  EXPECT_EQ(dos().Reset(f, "RO.DAT", 1), dos_error::kInvalidAccess);
}

TEST_F(FileTest, ShortReadsCountWholeRecordsOrEndTheProgramWithError100) {
  // Whole records are what count: 10 bytes in records of 4 give 2, and the 2 bytes left over are
  // dropped. In the second row the extra byte is just never asked for.
  struct Case {
    size_t file_bytes;
    uint16_t record_size, count;
    uint16_t expect_got;
  } cases[] = {
      {83, 83, 1, 1}, {84, 83, 1, 1}, {50, 83, 1, 0}, {0, 83, 1, 0},
      {10, 4, 3, 2},  // the partial third record does not count
      {10, 1, 20, 10}, {6, 1, 6, 6},
  };
  for (const Case& c : cases) {
    folder.Write("F.DAT", Bytes(c.file_bytes));
    // Sized for all the records asked for, so a short count can come from the file alone and not
    // from the buffer.
    std::vector<uint8_t> buf(size_t(c.record_size) * c.count);
    DosFile f;
    ASSERT_EQ(dos().Reset(f, "F.DAT", c.record_size), 0);
    // No case expects 99, so a call that left the count alone would be noticed, also where 0 is
    // expected.
    uint16_t got = 99;
    dos().BlockRead(f, buf, c.count, &got);
    EXPECT_EQ(got, c.expect_got) << c.file_bytes << " bytes";

    // Opens the file again to put the position back to 0. The same read is then made without a
    // count, which turns a short read into error 100.
    ASSERT_EQ(dos().Reset(f, "F.DAT", c.record_size), 0);
    std::string report;
    int code = ExitCode([&] { dos().BlockRead(f, buf, c.count); }, &report);
    if (c.expect_got == c.count) {
      EXPECT_EQ(code, -1);
    } else {
      EXPECT_EQ(code, 100);
      EXPECT_EQ(report, "Runtime error 100");
    }
  }
}

TEST_F(FileTest, ReadsNeverPassTheBufferEnd) {
  folder.Write("F.DAT", Bytes(100));
  DosFile f;
  ASSERT_EQ(dos().Reset(f, "F.DAT", 10), 0);
  std::vector<uint8_t> buf(25, 0xEE);  // room for two records of ten
  uint16_t got = 0;
  // Five records are asked for, but 25 / 10 = 2 fit, so 20 bytes are read. Byte 20 keeps its EE
  // filling, although the file has more data to give.
  dos().BlockRead(f, std::span(buf).first(25), 5, &got);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(buf[19], 19);
  EXPECT_EQ(buf[20], 0xEE);
}

TEST_F(FileTest, RewriteReplacesAndRecordsPositionTheFile) {
  folder.Write("OUT.DAT", Bytes(500));
  DosFile f;
  ASSERT_EQ(dos().Rewrite(f, "OUT.DAT", 10), 0);
  EXPECT_EQ(dos().FileSize(f), 0u);
  std::vector<uint8_t> data = Bytes(30, 1);
  dos().BlockWrite(f, data, 3);
  EXPECT_EQ(dos().FileSize(f), 3u);
  EXPECT_EQ(dos().FilePos(f), 3u);
  // Positions are in records, so record 1 of size 10 starts at byte 10. The data counts from 1,
  // which makes the first byte read 11.
  dos().Seek(f, 1);
  std::vector<uint8_t> buf(10);
  dos().BlockRead(f, buf, 1);
  EXPECT_EQ(buf[0], 11);
  dos().Seek(f, 50);  // past the end: allowed, and a read there gets nothing
  uint16_t got = 9;
  dos().BlockRead(f, buf, 1, &got);
  EXPECT_EQ(got, 0);
  dos().Close(f);
  EXPECT_FALSE(f.is_open());
  // The old file had 500 bytes. Equality with the 30 written shows that Rewrite cut it off.
  EXPECT_EQ(folder.Read("OUT.DAT"), data);
  EXPECT_EQ(dos().Erase("OUT.DAT"), 0);
  EXPECT_EQ(dos().Erase("OUT.DAT"), dos_error::kFileNotFound);
}

// Reads, writes and seeks in any order, seeks to where the file already stands and back to
// where the last call began among them: every read gets the bytes a model of the file holds
// there, and the position is the model's, also past the end and after short reads.
TEST_F(FileTest, SeeksLandWhereAskedAmongReadsAndWrites) {
  folder.Write("MIX.DAT", Bytes(300, 7));
  std::vector<uint8_t> model = Bytes(300, 7);
  DosFile f;
  ASSERT_EQ(dos().Reset(f, "MIX.DAT", 1), 0);
  uint32_t at = 0, before = 0, seed = 5;  // before: where the last read or write began
  for (int step = 0; step < 600; ++step) {
    // The seed is fixed, so the sequence of steps is the same in each run and a failing step
    // number can be found again.
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = seed >> 16;
    // As 40 is a multiple of 4, n leaves the same remainder as r when divided by 4. Reads
    // therefore ask for at least 1 byte and writes for at least 2.
    const uint16_t n = uint16_t(r % 40);
    if (r % 4 == 1 || r % 4 == 2) before = at;
    switch (r % 4) {
      case 0: {  // a seek: to where the file stands, back where the last call began, anywhere
        // Since r is a multiple of 4 here, r % 12 is 0, 4 or 8: 0 seeks to the present position, 4
        // back to where the last call began, and 8 to any place below 360, which may lie past the
        // end.
        if (r % 12 >= 8)
          at = r % 360;
        else if (r % 12 >= 4)
          at = before;
        dos().Seek(f, at);
        break;
      }
      case 1: {
        std::vector<uint8_t> buf(n);
        uint16_t got = 0;
        dos().BlockRead(f, buf, n, &got);
        // At or past the end the model expects 0 bytes, which also keeps the subtraction from
        // wrapping.
        const uint16_t expected =
            uint16_t(at >= model.size() ? 0 : std::min<size_t>(n, model.size() - at));
        ASSERT_EQ(got, expected) << "step " << step;
        ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + got, model.begin() + at))
            << "step " << step;
        at += got;
        break;
      }
      case 2: {
        const std::vector<uint8_t> data = Bytes(n, uint8_t(step));
        dos().BlockWrite(f, data, n);
        // A write past the end leaves a gap that reads as zeros. This matches the file because n
        // is not 0 here: an empty write would lengthen the model but not the file.
        if (model.size() < at + n) model.resize(at + n, 0);
        std::copy(data.begin(), data.end(), model.begin() + at);
        at += n;
        break;
      }
      // The remaining quarter of the steps checks the position, so errors in it show up before the
      // next read does.
      default: ASSERT_EQ(dos().FilePos(f), at) << "step " << step; break;
    }
  }
  dos().Close(f);
  EXPECT_EQ(folder.Read("MIX.DAT"), model);
}

TEST_F(FileTest, RenameStaysOnItsDriveAndReplacesNothing) {
  folder.Write("A.TMP", "new");
  folder.Write("B.DAT", "old");
  TempFolder other;
  dos().Mount('D', {other.path()});
  struct Case {
    const char* from;
    const char* to;
    int error;
  };
  // The renaming that succeeds must stay last, because the rows before it need A.TMP in its place.
  const Case cases[] = {
      {"A.TMP", "B.DAT", dos_error::kAccessDenied},
      {"NONE.TMP", "X.DAT", dos_error::kFileNotFound},
      {"A.TMP", "D:\\A.TMP", dos_error::kNotSameDevice},
      {"A.TMP", "NO\\A.TMP", dos_error::kPathNotFound},
      {"A.TMP", "..\\A.TMP", dos_error::kPathNotFound},
      {"a.tmp", "C.DAT", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dos().Rename(c.from, c.to), c.error) << c.from << " " << c.to;
  EXPECT_EQ(folder.Read("C.DAT"), std::vector<uint8_t>({'n', 'e', 'w'}));
  EXPECT_EQ(folder.Read("B.DAT"), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(folder / "A.TMP"));
}

TEST_F(FileTest, OperationsOnAClosedFileAreRunTimeError103) {
  DosFile f;
  std::vector<uint8_t> buf(4);
  EXPECT_EQ(ExitCode([&] { dos().BlockRead(f, buf, 1); }), 103);
  EXPECT_EQ(ExitCode([&] { dos().BlockWrite(f, buf, 1); }), 103);
  EXPECT_EQ(ExitCode([&] { dos().Seek(f, 0); }), 103);
  EXPECT_EQ(ExitCode([&] { dos().FileSize(f); }), 103);
  EXPECT_EQ(ExitCode([&] { dos().Close(f); }), 103);
  // A record size of 0 is refused before the path is looked up, so the missing X does not matter.
  // Later code divides by the record size.
  EXPECT_EQ(ExitCode([&] { dos().Reset(f, "X", 0); }), 201);  // no record size of 0
}

// --- Heap ----------------------------------------------------------------------------------

using HeapTest = DosFixture;

TEST_F(HeapTest, ArenaIsInConventionalMemoryWithExactLargestFreeBlock) {
  // Must come before the first dos() call, which builds the machine from this profile.
  profile.heap_bytes = 100000;
  Dos& d = dos();
  EXPECT_EQ(d.MaxAvail(), 100000u);
  HeapBlock a = d.GetMem(10752);
  EXPECT_EQ(a.linear, 0x10000u);
  HeapBlock b = d.GetMem(1);  // one granule of 8 bytes
  HeapBlock c = d.GetMem(5000);
  EXPECT_EQ(b.linear, 0x10000u + 10752);
  EXPECT_EQ(c.linear, b.linear + 8);
  // 10752 and 5000 are multiples of 8 and are taken as they are, while the 1 byte of b costs 8.
  // That leaves 84240 bytes in one piece at the top.
  EXPECT_EQ(d.MaxAvail(), 100000u - 10752 - 8 - 5000);
  d.Bytes(b)[0] = 0x5A;
  // Bytes gives a view of the machine's memory, not a copy, so the value is seen at the block's
  // linear address.
  EXPECT_EQ(machine->memory().Read8(b.linear), 0x5A);

  d.FreeMem(a, 10752);
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(d.MaxAvail(), 100000u - 10752 - 8 - 5000);  // the hole is smaller than the top
  // The total counts the hole as well: 84240 + 10752 = 94992.
  EXPECT_EQ(d.MemAvail(), 100000u - 8 - 5000);
  HeapBlock e = d.GetMem(4000);  // first fit: into the hole at the bottom
  EXPECT_EQ(e.linear, 0x10000u);
  d.FreeMem(e, 4000);
  // The size given back is the 1 that was asked for, not the 8 bytes of the granule.
  d.FreeMem(b, 1);
  d.FreeMem(c, 5000);
  // The whole arena comes back as one block only if the freed pieces join each other and the free
  // top.
  EXPECT_EQ(d.MaxAvail(), 100000u);  // neighbours merge again
}

TEST_F(HeapTest, ExhaustionAndWrongReturnsAreRunTimeErrors) {
  profile.heap_bytes = 20000;
  Dos& d = dos();
  std::string report;
  EXPECT_EQ(ExitCode([&] { d.GetMem(20001); }, &report), 203);
  EXPECT_EQ(report, "Runtime error 203");
  HeapBlock a = d.GetMem(20000);
  EXPECT_EQ(d.MaxAvail(), 0u);
  EXPECT_EQ(ExitCode([&] { d.GetMem(1); }), 203);
  // A copy, because FreeMem clears the block it is given when it succeeds. Here the address is
  // right and the size is one short.
  HeapBlock wrong = a;
  EXPECT_EQ(ExitCode([&] { d.FreeMem(wrong, 19999); }), 204);
  // The address lies inside a taken block but is not the start of one, so it cannot be given back.
  HeapBlock inside{a.linear + 8, 8};
  EXPECT_EQ(ExitCode([&] { d.FreeMem(inside, 8); }), 204);
  // Keeps the address after FreeMem clears a, which makes it possible to try giving the same block
  // back twice.
  HeapBlock copy = a;
  d.FreeMem(a, 20000);
  EXPECT_EQ(ExitCode([&] { d.FreeMem(copy, 20000); }), 204);  // given back twice
  EXPECT_EQ(d.MaxAvail(), 20000u);
  // A size of 0 gives the null block without touching the heap, and giving that back with size 0
  // does nothing, even though the null block is otherwise an invalid pointer.
  HeapBlock none = d.GetMem(0);
  EXPECT_TRUE(none.IsNull());
  d.FreeMem(none, 0);
}

TEST_F(HeapTest, DefaultArenaIsWhatA640KMachineLeftTheProgram) {
  EXPECT_EQ(dos().MaxAvail(), MachineProfile::kDefaultHeapBytes);
}

TEST_F(HeapTest, DataSegmentLiesBelowTheHeapAndIsTakenForGood) {
  Dos& d = dos();
  FarPtr a = d.TakeData(256);
  FarPtr b = d.TakeData(1);
  // Starts at 272, since 256 + 1 is rounded up to the next multiple of 16. Its 16 bytes bring the
  // segment to 288.
  FarPtr c = d.TakeData(16);
  EXPECT_EQ(a, (FarPtr{0, Dos::kDataSegment}));
  EXPECT_EQ(b.offset, 256);
  EXPECT_EQ(c.offset, 272);  // paragraph-aligned
  EXPECT_EQ(d.MaxAvail(), MachineProfile::kDefaultHeapBytes);
  // The segment holds F000 hex bytes. This block ends one byte short of that, and rounding up
  // takes the last byte too, so the next request finds no room at all.
  EXPECT_LE(d.TakeData(0xEFFF - 288).Linear() + 0xEFFF - 288, 0x10000u);
  EXPECT_EQ(ExitCode([&] { d.TakeData(16); }), 203);
}

// --- Process -------------------------------------------------------------------------------

using ProcessTest = DosFixture;

TEST_F(ProcessTest, HaltAndRunErrorEndTheProgram) {
  // Starts as "x" so that the empty report of Halt is seen to have been stored.
  std::string report = "x";
  EXPECT_EQ(ExitCode([&] { dos().Halt(3); }, &report), 3);
  EXPECT_EQ(report, "");
  EXPECT_EQ(ExitCode([&] { dos().RunError(215); }, &report), 215);
  EXPECT_EQ(report, "Runtime error 215");
}

// The host's arguments become one command tail, which the program splits at blanks.
TEST_F(ProcessTest, CommandLineIsOneTailSplitAtBlanks) {
  const std::string long_word(130, 'W');
  // One blank goes before each argument, also an empty one. The long word keeps 127 - 1 = 126
  // characters. After 120 letters and two blanks, 5 characters are left, so TRELBIX is cut to
  // TRELB.
  struct Case {
    std::vector<std::string> args;
    std::string tail;
    std::vector<std::string> words;
  } cases[] = {
      {{}, "", {}},
      {{"TRELBIX", "more"}, " TRELBIX more", {"TRELBIX", "more"}},
      {{"TRELBIX more"}, " TRELBIX more", {"TRELBIX", "more"}},
      {{"  TRELBIX\tmore  "}, "   TRELBIX\tmore  ", {"TRELBIX", "more"}},
      {{""}, " ", {}},
      {{"", "", "X"}, "   X", {"X"}},
      {{long_word}, " " + long_word.substr(0, 126), {long_word.substr(0, 126)}},
      {{std::string(120, 'A'), "TRELBIX"}, " " + std::string(120, 'A') + " TRELB",
       {std::string(120, 'A'), "TRELB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    // Replaces the tail and words of the case before, so one machine serves the whole table.
    dos().SetCommandLine(c.args);
    EXPECT_EQ(dos().CommandTail(), c.tail);
    EXPECT_LE(dos().CommandTail().size(), Dos::kMaxCommandTail);
    ASSERT_EQ(dos().ParamCount(), int(c.words.size()));
    // Parameters count from 1, so word i is parameter i + 1. Index 0 gives an empty string, just
    // like an index past the last word.
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(dos().ParamStr(int(i + 1)), c.words[i]);
    EXPECT_EQ(dos().ParamStr(int(c.words.size()) + 1), "");
    EXPECT_EQ(dos().ParamStr(0), "");
  }
}

TEST_F(ProcessTest, StandardOutput) {
  dos().WriteStdout("A");
  dos().WriteStdout("B\r\n");
  // Text from separate calls is joined with nothing added between them, and the line end stays as
  // it was written.
  EXPECT_EQ(dos().stdout_text(), "AB\r\n");
}

}  // namespace
}  // namespace platform
