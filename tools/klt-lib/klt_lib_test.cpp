// Tests of klt-lib: create -> list -> extract round trip, refusals and foreign layouts.
#include "tools/klt-lib/klt_lib.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/dos/temp_folder.h"
#include "tools/lib/library_writer.h"

namespace tools {
namespace {

struct Outcome {
  int code;
  std::string out, err;
};

Outcome KltLib(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = RunKltLib(args, out, err);
  return {code, out.str(), err.str()};
}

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
    int slot = -1;
    std::string name;
    long offset = 0, size = -1;
    lines >> slot >> name >> offset >> size;
    EXPECT_EQ(slot, int(i));
    std::string caps = files[i].name;
    for (char& c : caps) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(name, caps);
    EXPECT_EQ(size_t(size), files[i].bytes.size()) << name;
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

  std::vector<std::string> many = {"create", lib};
  for (int i = 0; i < 257; ++i) many.push_back(src.Write("F" + std::to_string(i), "x").string());
  Outcome too_many = KltLib(many);
  EXPECT_EQ(too_many.code, 1);
  EXPECT_EQ(too_many.err, "klt-lib: 257 files given; a library holds at most 256 entries\n");
  many.pop_back();
  EXPECT_EQ(KltLib(many).code, 0);  // 256 is fine

  Outcome dup = KltLib({"create", lib, src.Write("a/x.dat", "1").string(), src.Write("b/X.DAT", "2").string()});
  EXPECT_EQ(dup.code, 1);
  EXPECT_NE(dup.err.find("both give the entry name 'X.DAT'"), std::string::npos) << dup.err;

  EXPECT_EQ(KltLib({"create", lib, (src / "missing").string()}).code, 1);
  EXPECT_EQ(KltLib({"extract", lib, "NOPE"}).err, "klt-lib: no entry 'NOPE' in '" + lib + "'\n");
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
  layout.executable[4] = 3, layout.executable[5] = 0;
  layout.gap = 100;
  layout.trailing = 5;
  w.Write(dir / "VESA.LIB", layout);
  dir.MakeReadOnly("VESA.LIB");  // the tool only reads
  Outcome listed = KltLib({"list", (dir / "VESA.LIB").string()});
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("   0  VVESA.COM      12075      3000"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("   1  S3VBE.EXE      15175        10"), std::string::npos) << listed.out;
  ASSERT_EQ(KltLib({"extract", (dir / "VESA.LIB").string(), "s3vbe.exe", (dir / "S3").string()}).code, 0);
  EXPECT_EQ(dir.Read("S3"), Noise(10, 8));
}

TEST(KltLib, UsageErrors) {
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
