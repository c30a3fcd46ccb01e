// Printable: control characters and malformed UTF-8 as \xNN escapes.
#include "common/printable.h"

#include <cstdint>
#include <cstdio>

namespace common {

namespace {

// Printable walks the text once from the front. Each step appends either input bytes unchanged or
// their escapes, then moves past exactly the bytes it used. Bytes below 0x80 are settled alone;
// from 0x80 up, SequenceLength decides whether a whole sequence is taken together.
void Escape(std::string& out, uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(b));
  out += buf;
}

// Length of the well-formed UTF-8 sequence at the start of `s` (1..4), 0 when there is none.
size_t SequenceLength(std::string_view s) {
  const auto at = [&](size_t i) { return uint8_t(s[i]); };
  const uint8_t b = at(0);
  size_t n;
  uint32_t min;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  // The mask keeps the lead byte's payload: 0x1F for n = 2, 0x0F for 3, 0x07 for 4. C3 B6 gives 3,
  // then 3 << 6 | 0x36 = 0xF6.
  uint32_t c = b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    c = c << 6 | (at(i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = uint8_t(text[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        Escape(out, b);
      else
        out += char(b);
      ++i;
      continue;
    }
    const size_t n = SequenceLength(text.substr(i));
    if (n == 0) {
      // Only the first byte is used up, so the next one gets its own try as a start.
      Escape(out, b);
      ++i;
    } else if (n == 2 && b == 0xC2 && uint8_t(text[i + 1]) < 0xA0) {  // U+0080..U+009F
      Escape(out, b);
      Escape(out, uint8_t(text[i + 1]));
      i += 2;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace common
