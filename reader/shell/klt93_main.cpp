// klt93: the magazine reader.
#include "hosts/launcher/run_program.h"
#include "reader/shell/exit_reasons.h"
#include "reader/shell/magazine_title.h"
#include "reader/shell/reader.h"

// Fills in what the launcher needs to know about the program, then hands it a callback that runs
// the reader on the machine it is given. What RunProgram returns becomes the exit code of the
// process.
int main(int argc, char** argv) {
  hosts::ProgramInfo info;
  info.name = "klt93";
  info.summary = "The KLT disk magazine reader (800x600, 256 colours, mouse only).";
  // Codes 1 to 4 are also worded in ExitReason, so a change to their meaning has to be made in
  // both places.
  info.details =
      "Runs in the folder of the magazine (drive C:), which holds KLT.LIB and KLT.CFG:\n"
      "the working folder, or the FOLDER named first (klt93 FOLDER, klt93\n"
      "FOLDER/KLT.LIB). A folder the user cannot write is read through a copy-on-write\n"
      "overlay in $XDG_DATA_HOME/klt93/overlay, so the magazine itself never changes.\n"
      "\n"
      "Exit codes:\n"
      "  0    normal end (the exit button on the menu, or the window closed)\n"
      "  1    no usable VESA BIOS, or a music module could not be loaded\n"
      "  2    no mouse driver\n"
      "  3    KLT.LIB cannot be opened as a library\n"
      "  4    KLT.CFG cannot be opened (run the installer)\n"
      "  100  KLT.CFG is shorter than one record, or another read came up short\n"
      "  201  range check, 203 heap exhausted, 215 arithmetic overflow (run-time\n"
      "       errors)";
  info.default_host = hosts::HostKind::Sdl;
  info.folder_file = "KLT.LIB";  // klt93 FOLDER, klt93 FOLDER/KLT.LIB
  // Gives text for codes 1 to 4 only; for 0, 100 or the run-time errors it returns an empty
  // string.
  info.explain_exit = reader::ExitReason;
  hosts::HostSettings settings;
  settings.window_title = "KLT93";
  settings.window_title_for = [](const hosts::LaunchOptions& options) {
    std::string magazine = reader::MagazineTitle(options);  // the title bar names the issue
    // An empty title gives plain "KLT93"; a title "Test Magazine" gives "KLT93 - Test Magazine".
    return magazine.empty() ? std::string("KLT93") : "KLT93 - " + magazine;
  };
  return hosts::RunProgram(
      argc, argv, info,
      [](platform::Machine& machine) {
        // The reader is local to the callback, so it is destroyed before the callback returns and
        // does not outlive its use of the machine.
        reader::Reader reader(machine);
        reader::RunReader(reader);
      },
      settings);
}
