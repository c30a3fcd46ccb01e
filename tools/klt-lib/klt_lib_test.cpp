// Tests of klt-lib: create -> list -> extract round trip, refusals and foreign layouts.
#include "tools/klt-lib/klt_lib.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "platform/dos/temp_folder_test_support.h"
#include "tools/lib/library_writer.h"

namespace tools {
namespace {

// Runs the commands in-process through RunKltLib, inside temporary folders, and checks the exit
// code, the messages and the bytes left on disk. KltLib captures both streams of a run in an
// Outcome, and Noise supplies contents that can be generated again for comparison. Some libraries
// come from the create command itself; others are written directly with LibraryWriter, which
// allows layouts and entry names that the command line is not used for here.
struct Outcome {
  int code;
  std::string out, err;
};

Outcome KltLib(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = RunKltLib(args, out, err);
  return {code, out.str(), err.str()};
}

// The same length and seed give the same bytes, so a test can call it again instead of keeping a
// copy. The unsigned product wraps at 32 bits, and bits 16 to 23 are taken because the low bits of
// such a generator repeat quickly. Noise(1, 1) computes 1103527590, whose shifted value 16838 is
// cut to the byte 198.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = uint8_t(seed >> 16);
  }
  return v;
}

TEST(KltLib, CreateListExtractRoundTripsByteForByte) {
  platform::TempFolder src, out;
  // The samples cover small and mixed letters, an empty file, more than 65535 bytes, a name of
  // exactly 12 characters and a single byte.
  struct File {
    std::string name;
    std::vector<uint8_t> bytes;
  } files[] = {{"menu.mnu", Noise(2251, 1)}, {"EMPTY", {}}, {"KLT.001", Noise(70000, 2)},
               {"Big.Fnt", Noise(26454, 3)}, {"ABCDEFGH.IJK", Noise(1, 4)}};
  std::vector<std::string> args = {"create", (out / "KLT.LIB").string()};
  for (const File& f : files) args.push_back(src.Write(f.name, f.bytes).string());
  Outcome created = KltLib(args);
  ASSERT_EQ(created.code, 0) << created.err;

  Outcome listed = KltLib({"list", (out / "KLT.LIB").string()});
  ASSERT_EQ(listed.code, 0) << listed.err;
  std::istringstream lines(listed.out);
  std::string header;
  std::getline(lines, header);
  EXPECT_EQ(header, "slot  name          offset      size");
  for (size_t i = 0; i < std::size(files); ++i) {
    // If a row is missing, the reads fail and leave these values alone, so -1 shows up as a
    // mismatch.
    int slot = -1;
    std::string name;
    long offset = 0, size = -1;
    lines >> slot >> name >> offset >> size;
    EXPECT_EQ(slot, int(i));
    std::string caps = files[i].name;
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : caps) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(name, caps);
    EXPECT_EQ(size_t(size), files[i].bytes.size()) << name;
    // The sum is 11286, so entry data may start at 11287 at the earliest.
    EXPECT_GT(offset, 512 + 23 + 10752 - 1);

    // Extracted by any spelling of the name, byte for byte.
    Outcome extracted = KltLib({"extract", (out / "KLT.LIB").string(), files[i].name,
                            (out / ("x" + std::to_string(i))).string()});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_EQ(extracted.err, "");
    EXPECT_EQ(out.Read("x" + std::to_string(i)), files[i].bytes) << name;
  }
  int more = -1;
  EXPECT_FALSE(lines >> more);  // nothing listed beyond the entries

  // Into a folder: the entry's name there.
  ASSERT_EQ(KltLib({"extract", (out / "KLT.LIB").string(), "KLT.001", out.path().string()}).code, 0);
  EXPECT_EQ(out.Read("KLT.001"), files[2].bytes);
}

TEST(KltLib, RefusesWhatALibraryCannotHold) {
  platform::TempFolder src, out;
  std::string lib = (out / "OUT.LIB").string();
  Outcome long_name = KltLib({"create", lib, src.Write("longfilename.txt", "x").string()});
  EXPECT_EQ(long_name.code, 1);
  EXPECT_NE(long_name.err.find("'LONGFILENAME.TXT' has 16 characters; at most 12 fit"), std::string::npos)
      << long_name.err;

  // One file over the limit. The count is refused before names or contents are looked at.
  std::vector<std::string> many = {"create", lib};
  for (int i = 0; i < 257; ++i) many.push_back(src.Write("F" + std::to_string(i), "x").string());
  Outcome too_many = KltLib(many);
  EXPECT_EQ(too_many.code, 1);
  EXPECT_EQ(too_many.err, "klt-lib: 257 files given; a library holds at most 256 entries\n");
  many.pop_back();
  // This run also creates OUT.LIB, which the NOPE lookup further down needs. The failing create
  // commands in between return before writing and leave it in place.
  EXPECT_EQ(KltLib(many).code, 0);  // 256 is fine

  // Separate folders let the two files exist side by side; they clash only once the folder is
  // dropped and the letters are raised.
  Outcome dup = KltLib({"create", lib, src.Write("a/x.dat", "1").string(), src.Write("b/X.DAT", "2").string()});
  EXPECT_EQ(dup.code, 1);
  EXPECT_NE(dup.err.find("both give the entry name 'X.DAT'"), std::string::npos) << dup.err;

  EXPECT_EQ(KltLib({"create", lib, (src / "missing").string()}).code, 1);
  EXPECT_EQ(KltLib({"extract", lib, "NOPE"}).err, "klt-lib: no entry 'NOPE' in '" + lib + "'\n");
  // Two bytes, and then 20000 zero bytes, are both turned down, so a longer file alone does not
  // pass as a library.
  EXPECT_EQ(KltLib({"list", src.Write("tiny.lib", "MZ").string()}).code, 1);
  EXPECT_EQ(KltLib({"list", src.Write("zero.lib", std::string(20000, '\0')).string()}).code, 1);
}

TEST(KltLib, ListsLibrariesMadeAnyOtherValidWay) {
  platform::TempFolder dir;
  LibraryWriter w;
  w.Add("VVESA.COM", Noise(3000, 9));
  w.Add("S3VBE.EXE", Noise(10, 8));
  LibraryLayout layout;
  layout.executable = Noise(1300, 7);
  layout.executable[2] = 0x14, layout.executable[3] = 0x01;  // lastPage 276: 2 * 512 + 276 = 1300
  // Three pages of 512 bytes, low byte first; the last page is the partly filled one counted
  // above.
  layout.executable[4] = 3, layout.executable[5] = 0;
  // Shows up between the two entries: 12075 + 3000 + 100 = 15175, the second offset expected
  // below.
  layout.gap = 100;
  layout.trailing = 5;
  w.Write(dir / "VESA.LIB", layout);
  dir.MakeReadOnly("VESA.LIB");  // the tool only reads
  Outcome listed = KltLib({"list", (dir / "VESA.LIB").string()});
  ASSERT_EQ(listed.code, 0) << listed.err;
  // The executable's 1300 bytes plus 10775 give 12075. With the 512 of the round-trip test the
  // same distance gives 11287.
  EXPECT_NE(listed.out.find("   0  VVESA.COM      12075      3000"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("   1  S3VBE.EXE      15175        10"), std::string::npos) << listed.out;
  ASSERT_EQ(KltLib({"extract", (dir / "VESA.LIB").string(), "s3vbe.exe", (dir / "S3").string()}).code, 0);
  EXPECT_EQ(dir.Read("S3"), Noise(10, 8));
}

// Careless commands and odd host objects: the library and the files named stay as they were.
TEST(KltLib, AnOutputThatIsAnInputIsRefused) {
  platform::TempFolder dir;
  LibraryWriter w;
  w.Add("MENU.MNU", Noise(300, 1));
  w.Write(dir / "KLT.LIB");
  const std::vector<uint8_t> lib = dir.Read("KLT.LIB");
  const std::string path = (dir / "KLT.LIB").string();
  // Lets the cases below reach the library under a second name, both as the output and as the
  // input.
  std::filesystem::create_symlink(dir / "KLT.LIB", dir / "LINK.LIB");
  dir.Write("A.DAT", "a");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"extract", path, "MENU.MNU", path}},
      {{"extract", path, "MENU.MNU", (dir / "LINK.LIB").string()}},
      {{"extract", (dir / "LINK.LIB").string(), "MENU.MNU", path}},
      {{"extract", path, "MENU.MNU", (dir.path() / "." / "KLT.LIB").string()}},
      {{"create", path, (dir / "A.DAT").string(), path}},
      {{"create", (dir / "LINK.LIB").string(), path}},
  };
  for (const Case& c : cases) {
    Outcome o = KltLib(c.args);
    // The remainder keeps the index in range: four words select the last one, while the three-word
    // create case gives 3 % 3 = 0 and prints the command.
    EXPECT_EQ(o.code, 1) << c.args[3 % c.args.size()];
    EXPECT_NE(o.err.find("is the input"), std::string::npos) << o.err;
    // Compared after each case, so damage is reported with the command that caused it.
    EXPECT_EQ(dir.Read("KLT.LIB"), lib);
  }
  // Replacing the link with a plain file would leave KLT.LIB intact and slip past the byte
  // comparison, so the link is checked as well.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK.LIB"));
}

TEST(KltLib, SaysWhatALibraryThatIsNoPlainFileIs) {
  platform::TempFolder dir, elsewhere;
  LibraryWriter w;
  w.Add("MENU.MNU", Noise(300, 1));
  w.Write(elsewhere / "REAL.LIB");
  // Passes only because Open resolves the link and mounts the folder of the real file; a drive C:
  // on `dir` would not contain it.
  std::filesystem::create_symlink(elsewhere / "REAL.LIB", dir / "KLT.LIB");  // a link out
  std::filesystem::create_symlink(elsewhere / "GONE.LIB", dir / "DANGLING.LIB");
  // Nothing ever writes to this FIFO, so a command that opened it for reading in the ordinary way
  // would hang the test.
  ASSERT_EQ(::mkfifo((dir / "FIFO.LIB").c_str(), 0666), 0);
  std::filesystem::create_directory(dir / "FOLDER.LIB");
  // The contents are a valid library, which leaves the colon in the name as the sole reason for
  // refusal.
  w.Write(dir / "A:B.LIB");
  struct Case {
    const char* name;
    int code;
    const char* says;
  } cases[] = {
      {"KLT.LIB", 0, "MENU.MNU"},
      {"DANGLING.LIB", 1, "it is a link that leads nowhere"},
      {"FIFO.LIB", 1, "it is a FIFO"},
      {"FOLDER.LIB", 1, "it is a folder"},
      {"MISSING.LIB", 1, "it is missing"},
      {"A:B.LIB", 1, "the file name 'A:B.LIB' holds a character DOS refuses in names"},
  };
  for (const Case& c : cases) {
    Outcome o = KltLib({"list", (dir / c.name).string()});
    EXPECT_EQ(o.code, c.code) << c.name << ": " << o.err;
    // A successful listing is searched on `out`, a refusal on `err`.
    EXPECT_NE((c.code == 0 ? o.out : o.err).find(c.says), std::string::npos) << o.err;
  }
  ASSERT_EQ(KltLib({"extract", (dir / "KLT.LIB").string(), "MENU.MNU", (dir / "M").string()}).code, 0);
  EXPECT_EQ(dir.Read("M"), Noise(300, 1));
  // Create reads its inputs by another route than Open, so the wording differs: "a FIFO" without
  // "it is".
  Outcome fifo = KltLib({"create", (dir / "NEW.LIB").string(), (dir / "FIFO.LIB").string()});
  EXPECT_EQ(fifo.code, 1);
  EXPECT_NE(fifo.err.find("cannot read '" + (dir / "FIFO.LIB").string() + "': a FIFO"),
            std::string::npos) << fifo.err;
}

TEST(KltLib, NamesAreListedAndReportedWithControlCharactersEscaped) {
  platform::TempFolder dir;
  LibraryWriter w;
  w.Add("A\x1B[2J", Noise(10, 1));
  // The literal is split because a hex escape takes in as many hex digits as follow; unsplit, the
  // 2 would become part of \x9B.
  w.Add("B\x9B" "2J", Noise(10, 2));
  w.Write(dir / "KLT.LIB");
  Outcome listed = KltLib({"list", (dir / "KLT.LIB").string()});
  ASSERT_EQ(listed.code, 0) << listed.err;
  // The doubled backslash searches for the four visible characters \x1B, not for the control
  // character.
  EXPECT_NE(listed.out.find("A\\x1B[2J"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("B\\x9B2J"), std::string::npos) << listed.out;
  Outcome missing = KltLib({"extract", (dir / "KLT.LIB").string(), "X\x1B]0;owned\x07"});
  EXPECT_EQ(missing.code, 1);
  for (const Outcome& o : {listed, missing}) {
    EXPECT_EQ(o.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(o.err.find('\x1B'), std::string::npos);
    EXPECT_EQ(o.out.find('\x9B'), std::string::npos);
  }
  // The letters are raised before the escaping is done: "owned" becomes OWNED, while the x of each
  // escape stays small.
  EXPECT_NE(missing.err.find("'X\\x1B]0;OWNED\\x07'"), std::string::npos) << missing.err;
}

// A full disk, as a file-size limit gives it: an old output stays whole and the command fails.
TEST(KltLib, AFullDiskLeavesOldOutputsWhole) {
  platform::TempFolder dir;
  LibraryWriter w;
  w.Add("KLT.001", Noise(100000, 3));
  w.Write(dir / "KLT.LIB");
  const std::vector<uint8_t> lib = dir.Read("KLT.LIB");
  dir.Write("OLD.001", "old");
  const std::string big = dir.Write("BIG.DAT", Noise(200000, 4)).string();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default, passing the size limit raises a signal that ends the process. Ignored, it makes
  // the write fail with an error that the command can report.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Both outputs need more than this, 100000 and over 200000 bytes. Only the soft limit is
  // lowered, so it can be raised again without special rights.
  small.rlim_cur = 50000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Outcome extracted = KltLib({"extract", (dir / "KLT.LIB").string(), "KLT.001", (dir / "OLD.001").string()});
  Outcome created = KltLib({"create", (dir / "KLT.LIB").string(), big});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Put back after the limit has been lifted, so no write happens with the signal active and the
  // limit still low.
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(extracted.code, 1);
  EXPECT_NE(extracted.err.find("cannot write '" + (dir / "OLD.001").string() + "'"), std::string::npos)
      << extracted.err;
  EXPECT_EQ(created.code, 1);
  // Old contents, not an empty or partial file, show that the failed write never touched the
  // target.
  EXPECT_EQ(dir.Read("OLD.001"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir.Read("KLT.LIB"), lib);
}

TEST(KltLib, UsageErrors) {
  // The files named here need not exist, since the argument count is judged before a path is used.
  // The empty command line checks that args[0] is not read too early.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{}, 64}, {{"pack"}, 64}, {{"list"}, 64}, {{"extract", "A.LIB"}, 64},
               {{"list", "A", "B"}, 64}, {{"--help"}, 0}, {{"--version"}, 0}};
  for (const Case& c : cases) EXPECT_EQ(KltLib(c.args).code, c.code) << c.args.size();
  EXPECT_NE(KltLib({"--help"}).out.find("klt-lib create OUT.LIB FILE..."), std::string::npos);
}

}  // namespace
}  // namespace tools
