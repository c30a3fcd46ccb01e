// MagazineTitle: the menu title of the magazine a run will open, for the window's title bar.
#pragma once

#include <string>

#include "platform/machine_options.h"

namespace reader {

// The title of "MENU.MNU" in the library "KLT.LIB" of the drive the run starts on, as
// UTF-8; empty when there is no such library or entry. Reads through a machine of its own,
// so the run's machine is left as it was.
std::string MagazineTitle(const platform::MachineOptions& options);

}  // namespace reader
