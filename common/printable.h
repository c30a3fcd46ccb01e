// Printable: host text with its control characters shown as escapes, for messages and
// listings that echo names or text from files, so that nothing read can steer the terminal.
#pragma once

#include <string>
#include <string_view>

namespace common {

// `text` with every control character as \xNN: C0 codes and DEL as one escape, C1 codes
// (U+0080..U+009F, in UTF-8) as the escapes of their two bytes, and every byte that is not
// part of well-formed UTF-8 as its own escape. Everything else, UTF-8 letters included,
// stays as it is.
std::string Printable(std::string_view text);

}  // namespace common
