// DetectColourMode: COLORTERM and terminfo's "colors" (the terminfo macros stay in this file).
#include "hosts/terminal/colour_mode.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

namespace hosts {

ColourMode DetectColourMode(int fd) {
  if (const char* ct = std::getenv("COLORTERM")) {
    std::string_view v(ct);
    if (v == "truecolor" || v == "24bit") return ColourMode::TrueColour;
  }
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return ColourMode::Ansi8;
  const int count = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return count >= 16 ? ColourMode::Ansi16 : ColourMode::Ansi8;
}

}  // namespace hosts
