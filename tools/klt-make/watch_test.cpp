// klt-make watch --run: a compile on every change, the reader restarted after each one that
// succeeds and left running after one that fails; Ctrl+C ends both.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tools/klt-make/skeleton.h"
#include "tools/klt-make/klt_make_test_support.h"

namespace tools::make {
namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Waits up to 30 s for `done`.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Watch, RecompilesAndRestartsTheReaderOnlyAfterACompileThatSucceeds) {
  platform::TempFolder work;
  std::filesystem::path dir = work.path() / "mag", log = work.path() / "reader.log", err = work.path() / "watch.err";
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(WriteSkeleton(dir, written, error)) << error;
  // A stand-in for the reader that notes its starts (and folder) and stops.
  std::filesystem::path fake = work.path() / "fake-reader";
  std::ofstream(fake) << "#!/bin/sh\necho \"start $(pwd) $1\" >> '" << log.string()
                      << "'\ntrap 'echo stop >> \"" << log.string() << "\"; exit 0' TERM\nwhile :; do sleep 0.05; done\n";
  ::chmod(fake.c_str(), 0755);
  pid_t watch = ::fork();
  if (watch == 0) {
    int fd = ::creat(err.c_str(), 0644);
    ::dup2(fd, 2);
    ::execl(KLT_MAKE_BIN, KLT_MAKE_BIN, "watch", dir.c_str(), "--run", "--reader", fake.c_str(), "--", "TRELBIX",
            static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(watch, 0);
  auto starts = [&] { return Count(Slurp(log), "start"); };
  ASSERT_TRUE(Eventually([&] { return starts() == 1; })) << Slurp(err);
  EXPECT_EQ(Slurp(log), "start " + dir.string() + " TRELBIX\n");
  std::string lib = Slurp(dir / "KLT.LIB");
  ASSERT_GT(lib.size(), 100000u);

  // A change: compiled again, the reader restarted.
  std::ofstream(dir / "menu.txt", std::ios::app) << "  Welcome again              -> WELCOME.ART\n";
  ASSERT_TRUE(Eventually([&] { return starts() == 2; })) << Slurp(err);
  EXPECT_EQ(Count(Slurp(log), "stop"), 1u);
  std::string lib2 = Slurp(dir / "KLT.LIB");
  EXPECT_NE(lib2, lib);

  // A change with an error: printed, the library and the reader stay.
  std::ofstream(dir / "articles/welcome.txt", std::ios::app) << "@picture NOPE.PCX sideways\n";
  ASSERT_TRUE(Eventually([&] { return Count(Slurp(err), "the compile failed") == 1; })) << Slurp(err);
  EXPECT_NE(Slurp(err).find("welcome.txt:22: @picture: unknown word 'sideways'"), std::string::npos) << Slurp(err);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(starts(), 2u);
  EXPECT_EQ(Count(Slurp(log), "stop"), 1u);
  EXPECT_EQ(Slurp(dir / "KLT.LIB"), lib2);

  // Mended: restarted once more. Ctrl+C ends the watch and the reader.
  std::string text = Slurp(dir / "articles/welcome.txt");
  std::ofstream(dir / "articles/welcome.txt") << text.substr(0, text.rfind("@picture NOPE"));
  ASSERT_TRUE(Eventually([&] { return starts() == 3; })) << Slurp(err);
  ::kill(watch, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(watch, &status, 0), watch);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Count(Slurp(log), "stop"), 3u);
}

}  // namespace
}  // namespace tools::make
