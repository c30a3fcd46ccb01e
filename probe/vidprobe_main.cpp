// vidprobe: the VESA probe of the start batch.
#include "hosts/launcher/run_program.h"
#include "probe/vidprobe.h"

// Describes the probe to the shared program runner, headless by default, and passes a callback
// that runs it on the machine.
int main(int argc, char** argv) {
  hosts::ProgramInfo info;
  info.name = "vidprobe";
  info.summary = "Tells by its exit code whether a usable VESA BIOS extension answers.";
  info.details =
      "Writes nothing and leaves the video mode alone; DOS words are ignored.\n"
      "\n"
      "Exit codes:\n"
      "  2  a VGA with a usable VESA BIOS (in ROM or from a resident driver)\n"
      "  1  none: the start batch loads the card's VESA driver";
  info.default_host = hosts::HostKind::Headless;
  // RunProbe does not return: the exit code leaves through Halt, not through the callback.
  return hosts::RunProgram(argc, argv, info, [](platform::Machine& m) { probe::RunProbe(m); });
}
