// From `klt-make init` to a running magazine in three commands: init, compile, and the
// reader (headless here) on the result, whose screens equal klt-make's previews of them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "klt93_run.h"
#include "platform/dos/temp_folder_test_support.h"
#include "tools/klt-make/png_image.h"

namespace {

// Drives klt-make and klt93 through the shell and judges them by exit codes, screenshots and help
// text. One test creates a skeleton magazine, compiles it, runs the reader on a script and
// compares two screenshots with klt-make's previews; the other measures the help's lines. Shell
// discards both output streams and gives -1 when the command did not exit normally.
int Shell(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

tools::make::Image Png(const std::filesystem::path& path) {
  tools::make::Image image;
  std::string error;
  EXPECT_TRUE(tools::make::ReadPng(e2e::ReadBytes(path), image, error)) << path << ": " << error;
  return image;
}

// Pixels that differ, the pointer's 16 x 12 cell at (px, py) left out.
int Differences(const tools::make::Image& a, const tools::make::Image& b, int px, int py) {
  // A size mismatch gives -1, which cannot pass for the 0 the test expects.
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (x >= px && x < px + 16 && y >= py && y < py + 12) continue;
      size_t i = size_t(y) * size_t(a.width) + size_t(x);
      if (a.Rgba(i) != b.Rgba(i)) ++n;
    }
  return n;
}

TEST(KltMakeInit, ASkeletonRunsInTheReaderInThreeCommands) {
  platform::TempFolder work;
  std::filesystem::path dir = work.path() / "mag";
  std::string make = KLT_MAKE_PATH;
  ASSERT_EQ(Shell(make + " init " + dir.string()), 0);
  ASSERT_EQ(Shell(make + " " + dir.string() + " -o " + dir.string() + "/KLT.LIB"), 0);
  {
    std::ofstream script(work.path() / "run.script");
    // The pointer is parked at (780, 585) before each screenshot, the same cell that the
    // comparisons leave out; the click in between leads from the menu to the page.
    script << "wait 1500\nmove 780 585\nwait 50\nscreenshot " << (work.path() / "menu.png").string()
           << "\nclick 90 98\nmove 780 585\nwait 300\nscreenshot " << (work.path() / "page.png").string() << "\n";
  }
  int code = Shell("cd " + work.path().string() + " && " + KLT93_PATH + " --headless --script run.script mag");
  EXPECT_EQ(code, 125);  // the script ran out: the reader was still running
  EXPECT_EQ(Shell(make + " --check " + dir.string()), 0);
  ASSERT_EQ(Shell(make + " preview " + dir.string() + " -o " + (work.path() / "menu-preview.png").string()), 0);
  ASSERT_EQ(Shell(make + " preview " + dir.string() + " WELCOME.ART 1 -o " + (work.path() / "page-preview.png").string()), 0);
  EXPECT_EQ(Differences(Png(work.path() / "menu.png"), Png(work.path() / "menu-preview.png"), 780, 585), 0);
  EXPECT_EQ(Differences(Png(work.path() / "page.png"), Png(work.path() / "page-preview.png"), 780, 585), 0);
}

TEST(KltMakeInit, TheReadersHelpFitsEightyColumns) {
  platform::TempFolder work;
  // The parentheses keep the inner redirection: without them Shell's own >/dev/null would come
  // last and win, leaving help.txt empty.
  ASSERT_EQ(Shell("(" + std::string(KLT93_PATH) + " --help > " + (work.path() / "help.txt").string() + ")"), 0);
  std::vector<uint8_t> text = e2e::ReadBytes(work.path() / "help.txt");
  size_t column = 0, lines = 0;
  for (uint8_t c : text) {
    // Columns are counted in bytes, and a newline resets the count to 0, so a line may hold 79
    // bytes before its newline.
    column = c == '\n' ? 0 : column + 1;
    lines += c == '\n';
    EXPECT_LE(column, 79u);
  }
  // Without this check an empty or unreadable help text would pass, as the loop would test
  // nothing.
  EXPECT_GT(lines, 40u);
}

}  // namespace
