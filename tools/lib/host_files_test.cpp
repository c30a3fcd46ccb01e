// Tests of ReadRegularFile: only regular files, and with a folder given, only files in it by
// the path the file was opened at.
#include "tools/lib/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/dos/temp_folder_test_support.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, TakesRegularFilesOnlyAndInsideTheFolderGiven) {
  platform::TempFolder outer, inner;
  outer.Write("SECRET", "outside");
  inner.Write("A.TXT", "inside");
  fs::create_symlink(outer.path() / "SECRET", inner.path() / "LINK");
  ASSERT_EQ(::mkfifo((inner.path() / "FIFO").c_str(), 0600), 0);
  const fs::path root = fs::canonical(inner.path());
  struct Case {
    const char* name;
    bool ok;
    const char* error;
  } cases[] = {
      {"A.TXT", true, ""},
      {"LINK", false, "through a symbolic link"},  // opened outside the folder
      {"FIFO", false, "a FIFO, not a regular file"},
      {"NONE", false, "No such file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes{1};
    std::string error;
    EXPECT_EQ(ReadRegularFile(inner.path() / c.name, bytes, error, kMaxReadBytes, root), c.ok) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    if (c.ok) EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inside");
    else EXPECT_TRUE(bytes.empty()) << c.name;
  }
  // Without a folder the link is followed, as any reader of a named file would.
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(ReadRegularFile(inner.path() / "LINK", bytes, error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "outside");
}

}  // namespace
}  // namespace tools
