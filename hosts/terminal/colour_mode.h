// DetectColourMode: how many colours the terminal can show, from the environment and terminfo.
#pragma once

#include "hosts/terminal/screen_renderer.h"

namespace hosts {

// COLORTERM "truecolor"/"24bit": 24-bit colours; else terminfo's colour count for TERM: 16
// or more gives the 16 ANSI colours, fewer the 8 (with bold for bright foregrounds).
ColourMode DetectColourMode(int fd);

}  // namespace hosts
