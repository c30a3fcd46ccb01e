// Hostile and careless input to klt-make: paths that lead out of the source folder, objects
// that are no regular files, control characters in names, a full disk, a glyph whose box
// changes after its bitmap, an export over existing files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/klt-make/bitmap_font.h"
#include "tools/klt-make/magazine.h"
#include "tools/klt-make/klt_make_test_support.h"
#include "tools/lib/host_files.h"

namespace tools::make {
namespace {

using testing::Bytes;
using testing::MagazineFixture;

// Checks the compiler's refusals in two ways: in-process, through the fixture's Compile and
// CompileError, and as the built program, through Shell. A test that is about exit codes, file
// size limits or replaced files builds its command line from KLT_MAKE_BIN and Quote, and the
// manifest must then be on disk first. Slurp reads a whole file, so a test can take the bytes
// before a command and compare them after it; a file that cannot be opened reads as empty. The
// tests share no state, so they run in any order.
Bytes Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command line; its exit code, with standard error in `err`.
int Shell(const std::string& command, std::string* err = nullptr) {
  platform::TempFolder tmp;
  std::string errFile = (tmp.path() / "stderr").string();
  // The redirection joins the end of the line, so in "ulimit -f 200; klt-make ..." it catches the
  // errors of the last command. The limit still holds for that command, because one shell runs
  // both.
  int status = std::system((command + " 2>" + errFile).c_str());
  if (err) {
    Bytes b = Slurp(errFile);
    err->assign(b.begin(), b.end());
  }
  // system() gives a wait status, not an exit code: exit code 1 arrives as 256 on Linux. A shell
  // ended by a signal gives -1, which no test expects, so a crash cannot pass for a refusal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and shell characters in the path literal; the path itself must hold no
// single quote.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(HostileSources, PathsStayInsideTheSourceFolder) {
  struct Case {
    std::string manifestLine, score, message;  // {M} the manifest, {S} the score
  };
  const Case cases[] = {
      {"file X ../../../../etc/passwd\n", "", "{M}:23: '../../../../etc/passwd' leads out of the magazine folder: keep sources inside it"},
      {"file X /etc/passwd\n", "", "{M}:23: '/etc/passwd' is an absolute path: source files are named relative to the magazine folder"},
      {"file X out\n", "", "{M}:23: 'out' leads out of the magazine folder through a symbolic link: keep sources inside it"},
      {"file X outdir/passwd\n", "", "{M}:23: 'outdir/passwd' leads out of the magazine folder through a symbolic link: keep sources inside it"},
      {"", "instrument 1 a wav=../../../etc/passwd\norder x\npattern x\n",
       "{S}:1: '../../../etc/passwd' leads out of the magazine folder: keep sources inside it"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, since one bad line left in the manifest would add its error
    // to the next case.
    MagazineFixture fx;
    std::filesystem::create_symlink("/etc/passwd", fx.src.path() / "out");
    std::filesystem::create_symlink("/etc", fx.src.path() / "outdir");
    fx.manifest += c.manifestLine;
    if (!c.score.empty()) {
      fx.src.Write("music/s.score", c.score);
      fx.manifest += "module KLT.004 music/s.score\n";
    }
    std::string want = c.message;
    // The labels depend on the fixture's folder, which exists only now, so the table holds
    // placeholders. A label must not contain its own placeholder, or the search would find it
    // again without end.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{M}", fx.Label("magazine.txt")}, {"{S}", fx.Label("music/s.score")}})
      for (size_t at; (at = want.find(key)) != std::string::npos;) want.replace(at, key.size(), value);
    EXPECT_EQ(fx.CompileError(), want) << c.manifestLine << c.score;
  }
  // Inside the folder, ".." and symbolic links are fine.
  MagazineFixture ok;
  // The system walks through music to resolve "music/../extra.txt", so the folder has to exist
  // although nothing stays in it.
  std::filesystem::create_directories(ok.src.path() / "music");
  ok.src.Write("music/../extra.txt", "hello");
  std::filesystem::create_symlink("extra.txt", ok.src.path() / "link.txt");
  ok.manifest += "file A.TXT music/../extra.txt\nfile B.TXT link.txt\n";
  Magazine m = ok.Compile();
  EXPECT_EQ(m.Find("B.TXT")->bytes, Bytes({'h', 'e', 'l', 'l', 'o'}));
}

// Reading a FIFO without a writer can block and /dev/zero never ends, so a lost file type check
// may show here as a test that hangs, not as a failed comparison.
TEST(HostileSources, OnlyRegularFilesAreRead) {
  MagazineFixture fifo;
  ASSERT_EQ(::mkfifo((fifo.src.path() / "pipe").c_str(), 0600), 0);
  fifo.manifest += "file X pipe\n";
  EXPECT_EQ(fifo.CompileError(), fifo.Label("magazine.txt") + ":23: cannot read " + fifo.Label("pipe") + ": a FIFO, not a regular file");
  // The manifest itself, and a library given to --check.
  testing::SourceFolder src;
  ASSERT_EQ(::mkfifo((src.path() / "magazine.txt").c_str(), 0600), 0);
  EXPECT_THROW(CompileMagazine(src.path()), CompileError);
  std::string err;
  EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + " --check /dev/zero", &err), 1);
  EXPECT_EQ(err, "klt-make: cannot read /dev/zero: a character device, not a regular file\n");
}

TEST(HostileSources, ControlCharactersInNamesAreEscaped) {
  MagazineFixture kind;
  kind.manifest += "poster\x1b[2J X x\n";
  EXPECT_EQ(kind.CompileError(), kind.Label("magazine.txt") +
                                     ":23: unknown kind 'poster\\x1B[2J' (font, background, button, picture, menu, article, module, file)");
  MagazineFixture name;
  // The same name twice forces the duplicate message, which has to print it. The expected text
  // ends in a capital X because entry names are put in upper case.
  name.manifest += "file A\x07\x1b]0;x B\nfile A\x07\x1b]0;x C\n";
  std::string e = name.CompileError();
  EXPECT_EQ(e.find('\x1b'), std::string::npos) << e;
  EXPECT_NE(e.find("a second entry named A\\x07\\x1B]0;X"), std::string::npos) << e;
}

TEST(HostileSources, BoxAfterBitmapIsAnError) {
  std::string bdf =
      "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\n"
      "STARTCHAR A\nENCODING 65\nBBX 2 2 0 0\nBITMAP\n80\n40\nBBX 8 8 0 0\nENDCHAR\nENDFONT\n";
  try {
    ParseBdf(bdf, "f.bdf");
    // Reached only when ParseBdf accepts the font; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    EXPECT_STREQ(e.what(), "f.bdf:13: glyph 'A' has BBX after BITMAP: give BBX first");
  }
}

// The library is never written over a file the compile read: the manifest, a source it
// names, a file reached through a link.
TEST(HostileSources, TheLibraryIsNoSourceOfItsOwn) {
  MagazineFixture fx;
  fx.src.Write("notes.bin", "author's notes");
  // The program reads the manifest from disk; fx.manifest alone is a string in this process that
  // it would never see.
  fx.src.Write("magazine.txt", fx.manifest + "file NOTES.BIN notes.bin\n");
  std::filesystem::create_symlink(fx.src.path() / "notes.bin", fx.src.path() / "link.bin");
  // The manifest, a file it names, and a link to that file: the last shares no name with a source,
  // so comparing path names alone would miss it.
  for (const char* output : {"magazine.txt", "notes.bin", "link.bin"}) {
    const std::filesystem::path target = fx.src.path() / output;
    Bytes before = Slurp(target);
    std::string err;
    EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + " " + Quote(fx.src.path()) + " -o " + Quote(target) + " --quiet", &err), 1)
        << output;
    EXPECT_NE(err.find("is one of the magazine's sources"), std::string::npos) << output << ": " << err;
    EXPECT_EQ(Slurp(target), before) << output;
  }
  // Beside its sources, the library is made as usual.
  EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + " " + Quote(fx.src.path()) + " -o " + Quote(fx.src.path() / "KLT.LIB") + " --quiet"), 0);
}

// A background is never written over the picture it is made from (nor through a link to it).
TEST(HostileSources, APaletteIsNotWrittenOverItsPicture) {
  MagazineFixture fx;
  std::filesystem::create_symlink(fx.src.path() / "p.png", fx.src.path() / "link.png");
  const Bytes before = Slurp(fx.src.path() / "p.png");
  for (const char* output : {"p.png", "link.png"}) {
    std::string err;
    EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + " palette " + Quote(fx.src.path() / "p.png") + " -o " +
                        Quote(fx.src.path() / output), &err), 1)
        << output;
    EXPECT_NE(err.find("is the picture itself"), std::string::npos) << output << ": " << err;
    // The picture is compared for both outputs, since it is the file that link.png leads to.
    EXPECT_EQ(Slurp(fx.src.path() / "p.png"), before) << output;
  }
  EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + " palette " + Quote(fx.src.path() / "p.png") + " -o " +
                  Quote(fx.src.path() / "bg2.png")), 0);
}

// Outputs are replaced as a whole: a compile that fails, or a disk that fills, leaves the old
// library byte for byte, and no temporary file behind.
TEST(HostileSources, OutputsAreReplacedNeverCut) {
  MagazineFixture fx;
  fx.src.Write("magazine.txt", fx.manifest);
  platform::TempFolder out;
  std::filesystem::path lib = out.path() / "KLT.LIB";
  std::string make = std::string(KLT_MAKE_BIN) + " " + Quote(fx.src.path()) + " -o " + Quote(lib) + " --quiet";
  ASSERT_EQ(Shell(make), 0);
  Bytes old = Slurp(lib);
  ASSERT_GT(old.size(), 100000u);
  // A larger library on a disk that takes only 100 KiB more per file.
  fx.src.Write("big.bin", Bytes(300000, 7));
  fx.src.Write("magazine.txt", fx.manifest + "file BIG.BIN big.bin\n");
  std::string err;
  // In a POSIX shell the unit is 512 bytes, so 200 allows 102400 bytes a file. The new library
  // needs the old size, over 100000, plus 300000 bytes, and cannot fit; the short error message in
  // its own file can.
  EXPECT_EQ(Shell("ulimit -f 200; " + make, &err), 1);
  EXPECT_NE(err.find("cannot write '" + lib.string() + "'"), std::string::npos) << err;
  EXPECT_EQ(Slurp(lib), old);
  // A source with an error.
  fx.src.Write("magazine.txt", fx.manifest + "file BIG.BIN missing.bin\n");
  EXPECT_EQ(Shell(make), 1);
  EXPECT_EQ(Slurp(lib), old);
  size_t files = 0;
  // Only KLT.LIB may be left after the two failed runs; a temporary file beside it would make the
  // count 2.
  for (auto it = std::filesystem::directory_iterator(out.path()); it != std::filesystem::directory_iterator(); ++it) ++files;
  EXPECT_EQ(files, 1u);
  // A reader that has the old library open keeps reading it.
  std::ifstream open(lib, std::ios::binary);
  fx.src.Write("magazine.txt", fx.manifest + "file BIG.BIN big.bin\n");
  ASSERT_EQ(Shell(make), 0);
  // Nothing was read from `open` before the second compile. It yields the old bytes only if the
  // new library is another file put under the old name; a rewrite in place would show the new
  // bytes here.
  Bytes kept{std::istreambuf_iterator<char>(open), std::istreambuf_iterator<char>()};
  EXPECT_EQ(kept, old);
  // A raw file is stored as it is, and one more entry does not lengthen the rest of the library,
  // so the growth is exactly the 300000 bytes of big.bin.
  EXPECT_EQ(Slurp(lib).size(), old.size() + 300000);
  // config and preview the same way.
  std::filesystem::path cfg = out.path() / "KLT.CFG";
  ASSERT_EQ(Shell(std::string(KLT_MAKE_BIN) + " config " + Quote(cfg)), 0);
  Bytes oldCfg = Slurp(cfg);
  // With a limit of 0 not one byte can be written, not even to the file that catches standard
  // error, so only the exit code is checked. --sound none makes the new record differ from the old
  // one, so that an overwrite would show.
  EXPECT_EQ(Shell("ulimit -f 0; " + std::string(KLT_MAKE_BIN) + " config " + Quote(cfg) + " --sound none"), 1);
  EXPECT_EQ(Slurp(cfg), oldCfg);
  std::filesystem::path png = out.path() / "menu.png";
  ASSERT_EQ(Shell(std::string(KLT_MAKE_BIN) + " preview " + Quote(lib) + " -o " + Quote(png)), 0);
  Bytes oldPng = Slurp(png);
  EXPECT_EQ(Shell("ulimit -f 0; " + std::string(KLT_MAKE_BIN) + " preview " + Quote(lib) + " -o " + Quote(png)), 1);
  EXPECT_EQ(Slurp(png), oldPng);
}

TEST(HostileSources, ExportRefusesAFolderWithFilesUnlessForced) {
  MagazineFixture fx;
  fx.src.Write("magazine.txt", fx.manifest);
  platform::TempFolder out;
  std::filesystem::path lib = out.path() / "KLT.LIB", dir = out.path() / "src";
  ASSERT_EQ(Shell(std::string(KLT_MAKE_BIN) + " " + Quote(fx.src.path()) + " -o " + Quote(lib) + " --quiet"), 0);
  std::filesystem::create_directories(dir);
  // The trailing underscore is needed because export is a C++ keyword.
  std::string export_ = std::string(KLT_MAKE_BIN) + " export " + Quote(lib) + " " + Quote(dir);
  EXPECT_EQ(Shell(export_), 0);  // empty: fine
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next command runs.
  std::ofstream(dir / "notes.txt") << "mine";
  std::string err;
  EXPECT_EQ(Shell(export_, &err), 1);
  EXPECT_EQ(err, "klt-make: " + dir.string() + " holds files already: export into a new or empty folder, or add --force to write over them\n");
  EXPECT_EQ(Slurp(dir / "notes.txt"), Bytes({'m', 'i', 'n', 'e'}));
  EXPECT_EQ(Shell(export_ + " --force"), 0);
}

TEST(HostileSources, UsageErrorsExit64) {
  // Each of these is refused while the arguments are read, before a file is opened. " --frobnicate
  // x" names no command, so it goes to the compile command and fails there as an unknown option.
  for (const char* args : {"", " --frobnicate x", " export onlyone", " preview", " config", " config x --sound loud"})
    EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + args), 64) << args;
}

}  // namespace
}  // namespace tools::make

namespace tools::make {
namespace {

TEST(HostileSources, InitWritesOnlyIntoANewOrEmptyFolder) {
  platform::TempFolder out;
  std::ofstream(out.path() / "mine.txt") << "mine";
  std::string err;
  EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + " init " + Quote(out.path()), &err), 1);
  EXPECT_EQ(err, "klt-make: " + out.path().string() + " exists and is not an empty folder: name a new one\n");
  EXPECT_EQ(Slurp(out.path() / "mine.txt"), Bytes({'m', 'i', 'n', 'e'}));
  // A folder that does not exist yet is created, even inside one that init has just refused.
  EXPECT_EQ(Shell(std::string(KLT_MAKE_BIN) + " init " + Quote(out.path() / "new")), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(out.path() / "new" / "KLT.CFG"));
}

}  // namespace
}  // namespace tools::make
