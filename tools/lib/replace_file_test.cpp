// Tests of ReplaceFile: a target is replaced whole or left as it was.
#include "tools/lib/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "platform/dos/temp_folder_test_support.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs ReplaceFile against real files in temporary folders: successful writes, refused targets and
// a write that fails midway. Besides the content, the tests count the folder's entries with this
// helper, which shows that no temporary file stays behind. The last test covers SameHostFile.
size_t FilesIn(const platform::TempFolder& folder) {
  size_t n = 0;
  for (auto it = fs::directory_iterator(folder.path()); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

TEST(ReplaceFile, WritesANewFileOrReplacesAnOldOneKeepingItsMode) {
  platform::TempFolder dir;
  const Bytes bytes(70000, 0x5A);
  EXPECT_EQ(ReplaceFile(dir / "NEW.LIB", bytes), "");
  EXPECT_EQ(dir.Read("NEW.LIB"), bytes);
  dir.Write("OLD.LIB", "old");
  fs::permissions(dir / "OLD.LIB", fs::perms(0640));
  EXPECT_EQ(ReplaceFile(dir / "OLD.LIB", Bytes{1, 2, 3}), "");
  EXPECT_EQ(dir.Read("OLD.LIB"), (Bytes{1, 2, 3}));
  EXPECT_EQ(fs::status(dir / "OLD.LIB").permissions(), fs::perms(0640));
  EXPECT_EQ(FilesIn(dir), 2u);  // no temporary file left
}

TEST(ReplaceFile, WhatCannotBeReplacedIsLeftAlone) {
  platform::TempFolder dir;
  fs::create_directory(dir / "FOLDER");
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0666), 0);
  dir.Write("RO.LIB", "kept");
  dir.MakeReadOnly("RO.LIB");
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {{"FOLDER", "it is no plain file"},
               {"FIFO", "it is no plain file"},
               {"RO.LIB", "it is read-only"},
               {"NOFOLDER/X.LIB", "No such file or directory"}};
  for (const Case& c : cases) {
    const std::string error = ReplaceFile(dir / c.name, Bytes{1});
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find("cannot write '" + (dir / c.name).string() + "'"), std::string::npos);
  }
  EXPECT_EQ(dir.Read("RO.LIB"), (Bytes{'k', 'e', 'p', 't'}));
  EXPECT_TRUE(fs::is_fifo(dir / "FIFO"));
  // The folder, the FIFO and the read-only file; the failed calls added nothing.
  EXPECT_EQ(FilesIn(dir), 3u);
}

// A full disk, as a file-size limit gives it: the old file stays whole.
TEST(ReplaceFile, AFullDiskLeavesTheOldFileAsItWas) {
  platform::TempFolder dir;
  const Bytes old(5000, 7);
  dir.Write("KLT.LIB", old);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignored, it lets write return an error instead.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. The old 5000-byte file
  // was written before the limit applied, while the new 609255 bytes cannot get past 4096.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error = ReplaceFile(dir / "KLT.LIB", Bytes(609255, 1));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and handler are restored before the checks, so a failed expectation is reported under
  // normal conditions.
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("KLT.LIB"), old);
  EXPECT_EQ(FilesIn(dir), 1u);
}

TEST(ReplaceFile, SameHostFileSeesThroughLinks) {
  platform::TempFolder dir;
  dir.Write("A", "a");
  dir.Write("B", "b");
  fs::create_symlink(dir / "A", dir / "LINK");
  EXPECT_TRUE(SameHostFile(dir / "A", dir / "LINK"));
  EXPECT_TRUE(SameHostFile(dir / "A", dir.path() / "." / "A"));
  EXPECT_FALSE(SameHostFile(dir / "A", dir / "B"));
  // A missing file makes the comparison fail or come out unequal; SameHostFile returns false
  // either way and does not throw.
  EXPECT_FALSE(SameHostFile(dir / "A", dir / "MISSING"));
}

}  // namespace
}  // namespace tools
