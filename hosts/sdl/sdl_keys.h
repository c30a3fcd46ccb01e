// SdlKeys: SDL key presses and text input as BIOS keys.
#pragma once

#include "hosts/sdl/sdl_library.h"

#include <optional>

#include "hosts/script/keys.h"

namespace hosts {

// The BIOS key of an SDL key press: the named keys, their Shift/Ctrl/Alt combinations and
// Ctrl/Alt with letters and digits. nullopt for a plain character (its SDL_TEXTINPUT event
// carries it, in the user's layout) and for keys the BIOS does not have.
std::optional<BiosKey> BiosKeyForSdl(SDL_Keycode sym, Uint16 mod);

}  // namespace hosts
