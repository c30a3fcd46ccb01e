// Tests: the launcher's exit paths, output order and the set-up it hands the program.
#include "hosts/launcher/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/bios/mouse_driver.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"

namespace hosts {
namespace {

// These tests run RunProgram inside the test process and judge it by what a user would see: the
// exit code, the captured stdout and stderr, and whether the program body was entered. Launch
// turns a list of words into argv, captures both streams and wraps the program so that its start
// is recorded; the tests supply the words, a small program that returns, throws or polls, and the
// expected result. Settings, scripts and folders are made under the test temp directory. Two tests
// change environment variables, which the whole process shares, so they put them back before they
// end.
struct Outcome {
  int code;
  std::string out, err;
  bool ran;
};

// The name "t" is the prefix the expected error lines start with. The default host is the window,
// so a test that needs no display passes --headless or asks for another default here.
hosts::ProgramInfo Info(hosts::HostKind default_host = hosts::HostKind::Sdl) {
  hosts::ProgramInfo info;
  info.name = "t";
  info.summary = "a test program";
  info.default_host = default_host;
  return info;
}

Outcome Launch(std::vector<std::string> args,
               const std::function<void(platform::Machine&)>& program,
               const hosts::ProgramInfo& info = Info()) {
  // The program name goes in as argv[0] before any pointer is taken, because inserting later could
  // move the strings and leave argv pointing at old storage.
  args.insert(args.begin(), "t");
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which therefore has to stay unchanged until
  // RunProgram has returned.
  for (auto& a : args) argv.push_back(a.data());
  bool ran = false;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The wrapper sets ran before it calls the test's program, so ran is true even when that program
  // ends by throwing.
  int code = RunProgram(int(argv.size()), argv.data(), info, [&](platform::Machine& m) {
    ran = true;
    program(m);
  });
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  return {code, out, err, ran};
}

// The stream is a temporary, destroyed at the end of its statement, so the text is on disk before
// the path is returned. A second call with the same name replaces the file.
std::string WriteScript(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

// The loop has no exit of its own: it ends only by an exception out of WaitPoint, which the
// launcher turns into an exit code, such as 125 once the script has run out.
void PollForever(platform::Machine& m) {
  while (true) m.WaitPoint(platform::WaitKind::InputPoll);
}

TEST(RunProgram, EndsWithTheProgramsCodeAndReport) {
  // Each row is one way for a program to end. An empty report must leave stderr empty, while a
  // report that is given gains a newline.
  struct Case {
    std::function<void(platform::Machine&)> program;
    int code;
    std::string err;
  } cases[] = {
      {[](platform::Machine&) {}, 0, ""},
      {[](platform::Machine&) {
         throw platform::ProcessExit{3, ""};
       },
       3, ""},
      {[](platform::Machine&) {
         throw platform::ProcessExit{100, "Runtime error 100"};
       },
       100, "Runtime error 100\n"},
      {[](platform::Machine&) { throw platform::QuitRequested{}; }, 0, ""},
      {[](platform::Machine&) { throw std::runtime_error("boom"); }, 70,
       "t: internal error: boom\n"},
      {PollForever, 125, "script ended\n"},
  };
  for (const Case& c : cases) {
    // No script is named here, which counts as an empty one, so the polling row ends with 125
    // instead of hanging.
    Outcome o = Launch({"--headless"}, c.program);
    EXPECT_TRUE(o.ran);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(RunProgram, PrintsTheProgramsStandardOutputAsUtf8AtTheEnd) {
  Outcome o = Launch({"--headless"}, [](platform::Machine& m) {
    // The bytes C9 CD BB are box-drawing characters in the DOS code page, and the expected text
    // shows them as UTF-8 with CR LF reduced to a plain newline.
    m.dos().WriteStdout("Type KLT to start !\r\n\xC9\xCD\xBB\r\n");
    throw platform::ProcessExit{2, "Runtime error 2"};
  });
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "Type KLT to start !\n╔═╗\n");
  EXPECT_EQ(o.err, "Runtime error 2\n");
}

TEST(RunProgram, RunsTheScriptAndRefusesAMalformedOneBeforeTheProgramStarts) {
  std::string good = WriteScript("good.script", "wait 20\nclick 5 6\n");
  int presses = 0;
  Outcome o = Launch({"--script", good}, [&](platform::Machine& m) {
    while (true) {
      m.WaitPoint(platform::WaitKind::InputPoll);
      // Bit 0 is the button that the script's click presses. It is counted once per poll, so the
      // total measures how long the button stays down in virtual time.
      if (m.mouse().buttons() & 1) ++presses;
    }
  });
  EXPECT_EQ(o.code, 125);
  EXPECT_EQ(presses, 50);  // held from 20 to 70 ms

  std::string bad = WriteScript("bad.script", "wait 20\nclick 5\n");
  o = Launch({"--script", bad}, PollForever);
  EXPECT_FALSE(o.ran);
  EXPECT_EQ(o.code, 64);
  EXPECT_EQ(o.err, bad + ":2: click X Y needs two numbers\n");
}

TEST(RunProgram, HelpAndUsageErrorsEndBeforeTheProgramStarts) {
  Outcome help = Launch({"--help"}, PollForever);
  EXPECT_FALSE(help.ran);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("t"), std::string::npos);
  Outcome bad = Launch({"--no-such-option"}, PollForever);
  EXPECT_FALSE(bad.ran);
  EXPECT_EQ(bad.code, 64);
  EXPECT_FALSE(bad.err.empty());
  EXPECT_EQ(bad.err.back(), '\n');
}

TEST(RunProgram, WithoutADisplayAWindowedProgramSaysHowToRunHeadless) {
  std::string saved[3];
  const char* names[3] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  for (int i = 0; i < 3; ++i) {
    // The value is copied before unsetenv, since the pointer from getenv need not stay valid once
    // the variable is gone.
    if (const char* v = std::getenv(names[i])) saved[i] = v;
    unsetenv(names[i]);
  }
  // The program runs until it first waits, then ends with the hint.
  Outcome o = Launch({}, PollForever);
  EXPECT_TRUE(o.ran);
  EXPECT_EQ(o.code, 64);
  EXPECT_TRUE(o.err == "t: no display; run with --headless --script FILE (see --help)\n" ||
              o.err == "t: built without SDL2; run with --headless --script FILE (see --help)\n")
      << o.err;
  // Options given after a DOS word are DOS words: the hint says where they go.
  Outcome late = Launch({"FOLDER", "--headless"}, PollForever);
  // FOLDER ends the options, so --headless reaches the program as a DOS word and the window host
  // is still chosen.
  EXPECT_EQ(late.code, 64);
  EXPECT_NE(late.err.find("put the options before the folder and the DOS words"), std::string::npos)
      << late.err;
  // One that ends before it shows anything (the reader's start-up checks) keeps its code.
  Outcome checks = Launch({}, [](platform::Machine&) { throw platform::ProcessExit{3, ""}; });
  // The program throws before its first wait, so the missing display never comes up and its own
  // code 3 is returned instead of 64.
  EXPECT_TRUE(checks.ran);
  EXPECT_EQ(checks.code, 3);
  EXPECT_EQ(checks.err, "");
  // A program that shows nothing runs headless without being asked.
  Outcome probe = Launch(
      {},
      [](platform::Machine&) {
        throw platform::ProcessExit{2, ""};
      },
      Info(hosts::HostKind::Headless));
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.code, 2);
  // An empty saved string stands for a variable that was not set, so it is left unset.
  for (int i = 0; i < 3; ++i)
    if (!saved[i].empty()) setenv(names[i], saved[i].c_str(), 1);
}

TEST(RunProgram, MountsDrivesAndPassesTheDosCommandLine) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "launcher_d";
  std::filesystem::create_directories(dir);
  std::string host_path, param;
  char drive = 0;
  // The "--" ends the options, which leaves TRELBIX and x as the two DOS words that ParamCount
  // reports.
  Outcome o =
      Launch({"--headless", "--mount", "D=" + dir.string(), "--drive", "D", "--", "TRELBIX", "x"},
             [&](platform::Machine& m) {
               // FILE.TXT is not created by this test: what is checked is how the path is mapped,
               // not that the file can be opened.
               auto p = m.dos().HostPath("D:\\FILE.TXT");
               host_path = p ? p->string() : "";
               drive = m.dos().current_drive();
               param = m.dos().ParamStr(1) + "," + std::to_string(m.dos().ParamCount());
             });
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(host_path, (dir / "FILE.TXT").string());
  EXPECT_EQ(drive, 'D');
  EXPECT_EQ(param, "TRELBIX,2");
}

TEST(RunProgram, StartedDirectlyTheProgramSaysWhyItEndedInOneLine) {
  hosts::ProgramInfo info = Info();
  info.explain_exit = [](int code, const std::filesystem::path& folder) -> std::string {
    // An empty string means there is nothing to explain, and the launcher must then print no line
    // at all.
    if (code < 1 || code > 4) return {};
    return "reason " + std::to_string(code) + " in " + folder.string();
  };
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "launcher_why";
  std::filesystem::create_directories(dir);
  // The codes 0 and 5 sit just outside the explained range of 1 to 4, so both of its edges are
  // tested.
  for (int code : {0, 1, 2, 3, 4, 5, 100}) {
    Outcome o = Launch({"--headless", "--mount", "C=" + dir.string()},
                       [&](platform::Machine&) { throw platform::ProcessExit{code, ""}; }, info);
    EXPECT_EQ(o.code, code);  // the code stays
    std::string expect = code >= 1 && code <= 4
                             ? "t: reason " + std::to_string(code) + " in " + dir.string() + "\n"
                             : "";
    EXPECT_EQ(o.err, expect) << code;
  }
}

TEST(RunProgram, AFolderNamedFirstIsDriveCAndOtherWordsStayTheDosCommandLine) {
  namespace fs = std::filesystem;
  fs::path mag = fs::path(testing::TempDir()) / "launcher_mag";
  fs::create_directories(mag);
  // The file is in lower case while folder_file is in upper case, so the launcher has to match the
  // name without regard to case.
  std::ofstream(mag / "klt.lib") << "x";
  hosts::ProgramInfo info = Info();
  info.folder_file = "KLT.LIB";
  // The last row shows that an explicit mount of C: wins: the folder then stays an ordinary DOS
  // word.
  struct Case {
    std::vector<std::string> args;
    bool mounted;      // C: is the magazine folder
    std::string words;  // the DOS command line left
  } cases[] = {
      {{mag.string()}, true, ""},
      {{mag.string(), "TRELBIX"}, true, "TRELBIX"},
      {{(mag / "klt.lib").string()}, true, ""},
      {{(mag / "other.txt").string()}, false, (mag / "other.txt").string()},  // no such path
      {{"TRELBIX", mag.string()}, false, "TRELBIX " + mag.string()},         // only the first
      {{"--mount", "C=" + testing::TempDir(), mag.string()}, false, mag.string()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string words, lib;
    Outcome o = Launch(args, [&](platform::Machine& m) {
      for (int i = 1; i <= m.dos().ParamCount(); ++i) words += (i > 1 ? " " : "") + m.dos().ParamStr(i);
      auto p = m.dos().HostPath("C:\\KLT.LIB");
      lib = p ? p->string() : "";
    }, info);
    EXPECT_EQ(o.code, 0) << o.err;
    // C:\KLT.LIB leads to this file only if C: is the magazine folder, so comparing the paths
    // tells whether the mount was made.
    EXPECT_EQ(lib == (mag / "klt.lib").string(), c.mounted) << c.args.back() << " " << lib;
    EXPECT_EQ(words, c.words) << c.args.back();
  }
  // Without the program asking for it, a folder is a word like any other.
  std::string words;
  // Info() leaves folder_file unset here, which is what turns the folder handling off.
  Launch({"--headless", mag.string()}, [&](platform::Machine& m) { words = m.dos().ParamStr(1); });
  EXPECT_EQ(words, mag.string());
}

TEST(RunProgram, OverlaysGoUnderTheUsersDataFolderAndOnlyForFoldersTheyCannotWrite) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copies are kept because setenv may invalidate the pointers. The pointers themselves later
  // serve only to tell a variable that was set from one that was not.
  std::string keep = saved ? saved : "";
  const char* home = std::getenv("HOME");
  std::string keep_home = home ? home : "";
  setenv("XDG_DATA_HOME", "/data/me", 1);
  EXPECT_EQ(OverlayRoot(), std::filesystem::path("/data/me/klt93/overlay"));
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  setenv("HOME", "/home/me", 1);
  EXPECT_EQ(OverlayRoot(), std::filesystem::path("/home/me/.local/share/klt93/overlay"));
  if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (home) setenv("HOME", keep_home.c_str(), 1); else unsetenv("HOME");
  EXPECT_EQ(OverlayFor(testing::TempDir()), std::nullopt);  // writable
  EXPECT_EQ(OverlayFor("/no/such/folder"), std::nullopt);
  if (geteuid() != 0) {  // a superuser may write anywhere
    auto o = OverlayFor("/usr/share");
    ASSERT_TRUE(o.has_value());
    // The folder's path is joined without its leading slash, as joining an absolute path would
    // discard the overlay root.
    EXPECT_EQ(*o, OverlayRoot() / "usr/share");
  }
}

}  // namespace
}  // namespace hosts
