// Tests of Printable: what reaches a terminal from names and texts read from files.
#include "common/printable.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Printable, ControlCharactersAndMalformedBytesBecomeEscapes) {
  struct Case {
    std::string_view text, shown;
  } cases[] = {
      {"MENU.MNU", "MENU.MNU"},
      {"A\x1B[2J", "A\\x1B[2J"},                    // would clear the terminal
      {std::string_view("N\0X", 3), "N\\x00X"},
      {"\t\r\n\x7F", "\\x09\\x0D\\x0A\\x7F"},
      {"Sz\xC3\xB6veg \xC5\x91", "Sz\xC3\xB6veg \xC5\x91"},  // UTF-8 letters stay
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},            // C1 CSI in UTF-8
      {"\xC2\xA0", "\xC2\xA0"},                     // no-break space is no control
      {"\x9B" "2J", "\\x9B2J"},                     // a lone 8-bit CSI
      {"\x82\xA1", "\\x82\\xA1"},                   // code-page bytes, no UTF-8
      {"\xC3", "\\xC3"},                            // cut sequence
      {"\xE0\x80\x80", "\\xE0\\x80\\x80"},          // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},          // surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"C:\\KLT\\x", "C:\\KLT\\x"},                  // backslashes stay as they are
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace common
