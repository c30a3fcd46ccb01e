// PortPrograms: the programs a start batch can run on the emulated PC, under their DOS names.
#pragma once

#include "platform/dos/batch.h"

namespace klt {

// KLT93 (the reader), VIDPROBE (the probe), SETUP and INSTALL (the installer), and every
// driver file name of the installer's table, whose start loads the emulated resident VESA
// driver (the card makers' programs are not shipped; VESA.LIB holds stand-ins for them).
platform::ProgramTable PortPrograms();

}  // namespace klt
