// klt: runs the magazine's start batch KLT.BAT, as typing KLT at the DOS prompt did.
#include <filesystem>
#include <string>

#include "hosts/launcher/run_program.h"
#include "klt/port_programs.h"
#include "platform/dos/batch.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "reader/shell/magazine_title.h"

// Runs a DOS batch file on one emulated machine and passes its final ERRORLEVEL on as the exit
// code. main describes the program and its window, then the launcher calls the lambda with the
// machine. The lambda settles the batch name, makes sure it is a regular file on the host, and
// only then starts RunBatch.
int main(int argc, char** argv) {
  hosts::ProgramInfo info;
  info.name = "klt";
  info.summary = "Starts the KLT magazine of this folder through its start batch KLT.BAT.";
  info.details =
      "Run it in the folder the installer made (klt-install writes KLT.BAT, KLT.CFG\n"
      "and the VESA driver there). The batch runs on one emulated PC: VIDPROBE, the\n"
      "VESA driver when the card has no VESA BIOS, then the reader KLT93.EXE, and\n"
      "explains the reader's exit codes. Every program of the batch gets the host\n"
      "options given here (--machine, --no-mouse, --headless --script, ...). A DOS\n"
      "word names another batch file (NAME is NAME.BAT).\n"
      "\n"
      "Exit code: the ERRORLEVEL the batch ends with (the last program's exit code).";
  info.default_host = hosts::HostKind::Sdl;
  hosts::HostSettings settings;
  settings.window_title = "KLT";
  settings.window_title_for = [](const hosts::LaunchOptions& options) {
    std::string magazine = reader::MagazineTitle(options);
    return magazine.empty() ? std::string("KLT") : "KLT - " + magazine;
  };
  return hosts::RunProgram(
      argc, argv, info,
      [](platform::Machine& machine) {
        platform::Dos& dos = machine.dos();
        std::string batch = dos.ParamCount() > 0 ? dos.ParamStr(1) : "KLT.BAT";
        // As at the DOS prompt, a name without an extension is the batch file NAME.BAT.
        const std::string base = batch.substr(batch.find_last_of("\\:") + 1);
        // Only the part after the last backslash or colon is tested, so a dot in a folder name
        // does not count: C:\A.B\RUN becomes C:\A.B\RUN.BAT. Without a separator, npos + 1 wraps
        // to 0 and the whole name is tested.
        if (base.find('.') == std::string::npos) batch += ".BAT";
        auto host = dos.HostPath(batch);
        std::error_code ec;
        // The error_code overload reports a failed lookup as false instead of throwing, so it ends
        // in the same message as a name with no host path.
        if (!host || !std::filesystem::is_regular_file(*host, ec))
          throw platform::ProcessExit{
              hosts::kUsageExit,
              "klt: no " + batch + " in " + dos.GetCurrentDir() +
                  "; run klt in the magazine's folder (klt-install makes the batch)"};
        int errorlevel = platform::RunBatch(machine, batch, klt::PortPrograms());
        if (errorlevel != 0) dos.Halt(errorlevel);
      },
      settings);
}
