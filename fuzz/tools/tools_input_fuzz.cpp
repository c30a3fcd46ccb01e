// Fuzz target: the terminal host's input parser on byte streams cut into arbitrary reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "hosts/terminal/input_parser.h"

// The first byte seeds where the stream is cut; the same stream fed whole must give the
// same events.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  unsigned cut = data[0] | 1u;
  hosts::InputParser whole, pieces;
  std::vector<hosts::TerminalEvent> a, b;
  whole.Feed(stream, a);
  whole.Flush(a);
  if (whole.pending()) std::abort();
  for (size_t at = 0; at < stream.size();) {
    size_t n = std::min<size_t>(stream.size() - at, 1 + (cut * (at + 7)) % 5);
    pieces.Feed(stream.substr(at, n), b);
    at += n;
  }
  pieces.Flush(b);
  if (pieces.pending()) std::abort();
  if (a != b) std::abort();
  return 0;
}
