// Reader: the reader program's context (one instance of each subsystem's state) and its entry.
#pragma once

#include "common/config_record.h"
#include "common/library.h"
#include "platform/dos/dos.h"
#include "reader/shell/vesa_detection.h"

namespace platform {
class Machine;
}

namespace reader {

// Everything the reader keeps for the whole run, built in main (or fresh in a test). Later
// stages add the display, the fonts, the menu, the buttons, the panel and the player here.
struct Reader {
  explicit Reader(platform::Machine& machine);

  platform::Machine& machine;
  VesaState vesa;                  // VesaPresent, BankFactor, VesaInfoBuffer
  common::Library library;         // KLT.LIB, open from the checks to the end
  common::ConfigRecord config;     // read once by the checks, never written
  platform::DosFile config_file;   // KLT.CFG stays open until the process ends
};

// The program entry: StartUp, then (until the screen set-up exists) exit code 0. Ends the
// process with 1, 2, 3 or 4 at the first failed check, 100 for a KLT.CFG shorter than one
// record.
void RunReader(Reader& reader);

}  // namespace reader
