// MachineProfile: the named machine kinds.
#include "platform/pc/profile.h"

namespace platform {

// Builds a profile from the struct's defaults, which already describe vga-vesa, and changes only
// what differs for the other names.
std::optional<MachineProfile> MachineProfile::Named(std::string_view name) {
  MachineProfile p;
  p.name = std::string(name);
  if (name == "vga-vesa") return p;
  if (name == "vga-novesa") {
    p.vesa_in_rom = false;
    return p;
  }
  p.vesa_in_rom = false;
  if (name == "ega") { p.video = VideoCard::Ega; return p; }
  if (name == "cga") { p.video = VideoCard::Cga; return p; }
  if (name == "mda") { p.video = VideoCard::Mda; return p; }
  return std::nullopt;
}

std::vector<std::string> MachineProfile::Names() {
  // Named compares its own literals, so a new kind has to be added in both places.
  return {"vga-vesa", "vga-novesa", "ega", "cga", "mda"};
}

}  // namespace platform
