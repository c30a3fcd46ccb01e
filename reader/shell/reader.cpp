// Reader: the reader program's context and its entry.
#include "reader/shell/reader.h"

#include "platform/machine.h"
#include "reader/shell/startup.h"

namespace reader {

Reader::Reader(platform::Machine& m) : machine(m), vesa(m), library(m) {}

void RunReader(Reader& reader) {
  StartUp(reader);
  // The main loop and the shutdown join here with the screen set-up.
}

}  // namespace reader
