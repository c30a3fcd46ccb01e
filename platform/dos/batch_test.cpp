// Tests of the batch interpreter: echo, labels and jumps, ERRORLEVEL, program lookup, one
// machine for all programs, and how the end of a program and of the whole run differ.
#include "platform/dos/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/callback_host_test_support.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Runs short batch texts through RunBatch and checks the exit code it returns, the text gathered
// in the machine's Dos and what the programs noted. Run writes the text to T.BAT in the temporary
// folder mounted as C: and starts it. The programs are lambdas in a table, with empty files of the
// same names in the folder, because a command needs both a file and a table entry to run. Output
// is appended over the life of a machine, so a test that wants separate output for several runs
// needs a machine for each.
class BatchTest : public ::testing::Test {
 protected:
  BatchTest() {
    machine_.dos().Mount('C', {folder_.path()});
    // RET n ends with exit code n; the number is its first DOS word.
    programs_.Add("RET", [](Machine& m) { m.dos().Halt(std::stoi(m.dos().ParamStr(1))); });
    programs_.Add("NOTE", [this](Machine& m) {
      ran_.push_back(m.dos().ParamStr(1));
      heap_seen_.push_back(m.dos().MaxAvail());
      m.dos().GetMem(1000);  // never given back: the next program still gets a fresh heap
    });
    programs_.Add("CRASH", [](Machine& m) { m.dos().RunError(100); });
    // OTHER.EXE has a file but no entry in the table, which gives it a different message from a
    // name with no file. The lower-case note.com must still be found.
    for (const char* f : {"RET.EXE", "note.com", "CRASH.EXE", "OTHER.EXE"}) folder_.Write(f, "");
  }
  int Run(std::string_view batch) {
    folder_.Write("T.BAT", batch);
    return RunBatch(machine_, "T.BAT", programs_);
  }
  std::string Out() { return machine_.dos().stdout_text(); }

  // Declared before the machine, so the folder exists when the constructor mounts it and outlives
  // the machine.
  TempFolder folder_;
  Machine machine_;
  ProgramTable programs_;
  std::vector<std::string> ran_;
  std::vector<uint32_t> heap_seen_;
};

TEST_F(BatchTest, ErrorlevelTestsAreTrueForEveryCodeOfNOrMore) {
  // The jump to TWO must find the label written as two. With code 1 neither jump is taken and NOT
  // ERRORLEVEL 1 is false, so nothing is printed.
  const std::string batch =
      "@Echo off\r\nRET %s\r\nIF ERRORLEVEL 4 GOTO FOUR\r\nIF ERRORLEVEL 2 GOTO TWO\r\n"
      "IF NOT ERRORLEVEL 1 ECHO zero\r\nGOTO END\r\n:FOUR\r\nECHO four or more\r\nGOTO END\r\n"
      ":two\r\nECHO two or three\r\n:END\r\n";
  struct Case {
    const char* code;
    const char* out;
  } cases[] = {{"0", "zero\r\n"}, {"1", ""}, {"2", "two or three\r\n"}, {"3", "two or three\r\n"},
               {"4", "four or more\r\n"}, {"100", "four or more\r\n"}};
  for (const Case& c : cases) {
    // A new machine starts with empty output, so the text of one case does not run into the next.
    Machine m;
    m.dos().Mount('C', {folder_.path()});
    std::string text = batch;
    text.replace(text.find("%s"), 2, c.code);
    folder_.Write("T.BAT", text);
    EXPECT_EQ(RunBatch(m, "T.BAT", programs_), std::stoi(c.code)) << c.code;
    EXPECT_EQ(m.dos().stdout_text(), c.out) << c.code;
  }
}

TEST_F(BatchTest, ProgramsAreFoundAsDosFindsThem) {
  // MISSING leaves the 3 set by RET in place, so the ERRORLEVEL line after it still prints.
  int code = Run(
      "@ECHO OFF\r\nrem a comment\r\n\r\nNOTE one\r\nnote.com two\r\nRET 3\r\nMISSING\r\n"
      "IF ERRORLEVEL 3 ECHO still 3\r\nOTHER\r\nNOTE.BAT\r\nC:\\NOTE three\r\n");
  EXPECT_EQ(code, 0);  // the last program ended normally
  EXPECT_EQ(ran_, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(Out(),
            "Bad command or file name\r\nstill 3\r\n"
            "Cannot run OTHER.EXE: not one of this system's programs\r\nBad command or file name\r\n");
  ASSERT_EQ(heap_seen_.size(), 3u);
  // NOTE records the free heap before it takes 1000 bytes and keeps them, so equal values mean
  // that the heap was renewed between programs.
  EXPECT_EQ(heap_seen_[1], heap_seen_[0]);
  EXPECT_EQ(heap_seen_[2], heap_seen_[0]);
}

TEST_F(BatchTest, EchoOnShowsThePromptAndEchoSaysItsState) {
  // With echo on, the first line shows itself and then its answer. An @ hides its own line, the
  // double blank in the text is kept, and the unknown label ends the batch before its last line.
  Run("ECHO\r\n@ECHO hello  world\r\n@echo off\r\necho\r\nECHO.\r\nGOTO NOWHERE\r\nECHO not reached\r\n");
  EXPECT_EQ(Out(),
            "C:\\>ECHO\r\nECHO is on\r\nhello  world\r\nECHO is off\r\n\r\nLabel not found\r\n");
}

TEST_F(BatchTest, ARunTimeErrorIsReportedAndTheBatchGoesOn) {
  EXPECT_EQ(Run("@ECHO OFF\r\nCRASH\r\nIF ERRORLEVEL 100 ECHO after\r\n"), 100);
  EXPECT_EQ(Out(), "Runtime error 100\r\nafter\r\n");
}

TEST_F(BatchTest, WhatAProgramLeavesInTheMachineStaysForTheNextLines) {
  programs_.Add("TSR", [](Machine& m) { m.video_bios().LoadResidentVesa(); });
  programs_.Add("PROBE", [](Machine& m) { m.dos().Halt(m.video_bios().resident_vesa_loaded() ? 2 : 1); });
  folder_.Write("TSR.COM", "");
  folder_.Write("PROBE.EXE", "");
  // The first PROBE ends with 1, so the jump is not taken and TSR runs. The second PROBE then ends
  // with 2, which it could not do on a machine made anew for each program.
  EXPECT_EQ(Run("@ECHO OFF\r\nPROBE\r\nIF ERRORLEVEL 2 GOTO X\r\nTSR\r\n:X\r\nPROBE\r\n"), 2);
}

TEST_F(BatchTest, TheHostEndingTheRunEndsTheBatch) {
  programs_.Add("WAIT", [](Machine& m) {
    for (;;) m.WaitPoint(WaitKind::InputPoll);
  });
  folder_.Write("WAIT.EXE", "");
  // The host throws the same type that Halt and RunError throw, yet here it must leave RunBatch
  // instead of ending just the program.
  CallbackHost host([](Machine&, WaitKind, uint64_t) { throw ProcessExit{125, "script ended"}; });
  machine_.set_host(&host);
  try {
    Run("@ECHO OFF\r\nWAIT\r\nECHO not reached\r\n");
    ADD_FAILURE() << "the batch went on";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, 125);
    EXPECT_EQ(e.report, "script ended");
  }
  // The caller's host must be in place again even when the run is left by an exception.
  EXPECT_EQ(machine_.host(), &host);
  EXPECT_EQ(Out(), "");
}

TEST_F(BatchTest, ALoopOfJumpsCanBeEndedByTheHost) {
  int polls = 0;
  CallbackHost host([&polls](Machine&, WaitKind kind, uint64_t) {
    // The batch runs no program, so these waits come from the interpreter's own jumps. They are
    // what lets the host break an endless loop.
    EXPECT_EQ(kind, WaitKind::Delay);
    if (++polls == 3) throw QuitRequested{};
  });
  machine_.set_host(&host);
  try {
    Run("@ECHO OFF\r\n:AGAIN\r\nGOTO AGAIN\r\n");
    ADD_FAILURE() << "the loop ended by itself";
  } catch (const QuitRequested&) {
  }
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(machine_.host(), &host);
}

TEST_F(BatchTest, AMissingBatchFileEndsTheRunWithTheDosError) {
  try {
    RunBatch(machine_, "NONE.BAT", programs_);
    ADD_FAILURE();
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, dos_error::kFileNotFound);
  }
}

TEST_F(BatchTest, ABatchFileOverTheLimitIsNotRead) {
  folder_.Write("BIG.BAT", std::string(kMaxBatchBytes + 1, ' '));
  try {
    RunBatch(machine_, "BIG.BAT", programs_);
    ADD_FAILURE();
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, dos_error::kDiskRead);
    EXPECT_EQ(e.report, "Batch file too large: BIG.BAT");
  }
  std::string at_limit(kMaxBatchBytes - 8, ' ');
  at_limit.replace(0, 8, "ECHO ok\n");
  folder_.Write("EDGE.BAT", at_limit);
  // The rest of the file is one line of blanks, which shows no prompt and prints nothing.
  EXPECT_EQ(RunBatch(machine_, "EDGE.BAT", programs_), 0);
  EXPECT_EQ(Out(), "C:\\>ECHO ok\r\nok\r\n");
}

TEST_F(BatchTest, AnEndOfFileByteEndsTheBatchAndLfAloneEndsALine) {
  // The literal is split after \x1A because the E and C of ECHO are hex digits and would become
  // part of the escape.
  EXPECT_EQ(Run("@echo off\nECHO a\n\x1A" "ECHO b\n"), 0);
  EXPECT_EQ(Out(), "a\r\n");
}

}  // namespace
}  // namespace platform
