// Batch: a small DOS batch interpreter that runs the programs a batch file names one after
// another on one machine, so what a resident program leaves stays for the lines after it.
//
//   @ before a line         not echoed          ECHO OFF / ECHO ON / ECHO text / ECHO
//   REM text, empty lines   nothing             :LABEL                a place GOTO jumps to
//   GOTO LABEL              on at the label     IF [NOT] ERRORLEVEL n command
//                                                (true for every exit code of n or more)
//   NAME [words]            the program NAME, NAME.COM or NAME.EXE of the current directory
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace platform {

class Machine;

// The programs a batch can start, by the base name of their file ("KLT93" for KLT93.EXE or
// KLT93.COM). Their files must be in the directory as DOS would find them; their bytes are
// never read.
class ProgramTable {
 public:
  using Entry = std::function<void(Machine&)>;
  void Add(std::string_view base_name, Entry entry);
  const Entry* Find(std::string_view file_name) const;  // "KLT93.EXE", any case

 private:
  std::map<std::string, Entry> entries_;
};

// What the interpreter says where DOS said it.
inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kLabelNotFound = "Label not found";

// The largest batch file the interpreter reads; a larger one ends the run (exit code 100, as a
// read it cannot complete).
inline constexpr uint32_t kMaxBatchBytes = uint32_t(1) << 20;

// Runs the batch file `path` (a DOS path) line by line and returns the last ERRORLEVEL (0 when
// no program ran). ECHO text and the interpreter's messages go to the DOS standard output, a
// program's run-time error report too. Each program starts with a fresh heap and its own
// command line. When the host ends the run (the script ran out, the window closed) the batch
// ends with it: the host's ProcessExit or QuitRequested is passed on. A batch file that cannot
// be read ends the run with the DOS error as exit code.
int RunBatch(Machine& machine, std::string_view path, const ProgramTable& programs);

}  // namespace platform
