// FindInBytes: the case-folded search of the video BIOS's first 2000 bytes.
#include "installer/video_adapters.h"

#include <algorithm>

namespace installer {

namespace {
uint8_t Capital(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }
}  // namespace

bool FindInBytes(std::span<const uint8_t> rom, std::string_view text) {
  const size_t limit = std::min<size_t>(rom.size(), kVideoBiosSearchBytes);
  const size_t n = text.size();
  if (n > limit) return false;
  // Every start p with the whole text inside 0..limit-1; a failed partial match starts again
  // one byte after where it began.
  for (size_t p = 0; p + n <= limit; ++p) {
    size_t i = 0;
    while (i < n && Capital(rom[p + i]) == Capital(uint8_t(text[i]))) ++i;
    if (i == n) return true;
  }
  return false;
}

}  // namespace installer
