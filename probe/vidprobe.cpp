// Vidprobe: tells the start batch by its exit code whether a usable VESA BIOS answers.
#include "probe/vidprobe.h"

#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "reader/shell/vesa_detection.h"

namespace probe {

int ProbeExitCode(platform::Machine& machine) {
  reader::VesaState vesa(machine);
  reader::DetectVesa(machine, vesa);
  return vesa.VesaPresent != 0 ? kVesaPresent : kVesaMissing;
}

void RunProbe(platform::Machine& machine) { machine.dos().Halt(ProbeExitCode(machine)); }

}  // namespace probe
