// Reader: the reader program's context and its entry.
#include "reader/shell/reader.h"

#include "platform/host.h"
#include "platform/machine.h"
#include "reader/shell/main_loop.h"
#include "reader/shell/main_screen.h"
#include "reader/shell/startup.h"

namespace reader {

Reader::Reader(platform::Machine& m)
    : machine(m),
      vesa(m),
      library(m),
      display(m, vesa.BankFactor),
      pointer(display),
      pcx(display, library),
      player(m, library) {}

void RunReader(Reader& reader) {
  try {
    StartUp(reader);
    MainLoop(reader);
  } catch (const platform::QuitRequested&) {
    // The window was closed or Ctrl+C pressed at a wait point: the same clean end as the
    // exit button's.
  } catch (const platform::ProcessExit&) {
    // A run-time error, a module that cannot be loaded, the end of a script: the text
    // screen and the timer come back before the process ends (the checks' exits leave the
    // screen untouched, as nothing of it was built).
    RestoreTextScreen(reader);
    throw;
  }
  ShutDown(reader);
}

}  // namespace reader
