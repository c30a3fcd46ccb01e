// The copies of single-pixel stretches, a byte, a word or sixteen bytes at a time: the same
// count and the same bytes written, nothing past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "reader/graphics/pcx_scan.h"

namespace reader::pcx_scan {
namespace {

using Copy = uint32_t (*)(const uint8_t*, uint32_t, uint8_t, uint8_t*);

TEST(CopySingles, EveryWayAgreesWithByteByByte) {
  const std::pair<const char*, Copy> ways[] = {
      {"by word", CopySinglesByWord},
#if defined(__SSE2__) && !defined(__EMSCRIPTEN__)
      {"by 16 bytes", CopySinglesBySse2},
#endif
      {"the chosen one", CopySingles},
  };
  struct Case {
    const char* what;
    uint32_t length;
    int run_at;      // the first byte above C0h, -1 for none
    uint8_t run_byte;
    uint8_t offset;
  };
  std::vector<Case> cases = {
      {"nothing", 0, -1, 0, 0},
      {"no run in a long stretch", 100, -1, 0, 0},
      {"C0h is a single pixel", 40, -1, 0, 3},
      {"a run byte of C1h", 40, 0, 0xC1, 0},
      {"a run byte of FFh", 40, 39, 0xFF, 0},
      {"offsets wrapping the colours", 70, -1, 0, 0xF0},
  };
  for (int at = 0; at < 40; ++at) cases.push_back({"a run byte at each place", 40, at, 0xC7, 1});
  for (uint32_t length = 1; length < 40; ++length)
    cases.push_back({"each length up to the run", length, int(length) - 1, 0xE0, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << ", length " << c.length << ", run at " << c.run_at);
    // Every single-pixel value, C0h included, and an offset.
    std::vector<uint8_t> from(c.length + 16, 0xD5);
    for (uint32_t i = 0; i < c.length; ++i) from[i] = uint8_t(0xC0 - (i * 7) % 0xC1);
    if (c.run_at >= 0) from[size_t(c.run_at)] = c.run_byte;
    std::vector<uint8_t> expected(c.length + 16, 0xEE);
    const uint32_t k = CopySinglesByByte(from.data(), c.length, c.offset, expected.data());
    EXPECT_EQ(k, c.run_at >= 0 ? uint32_t(c.run_at) : c.length);
    for (const auto& [name, copy] : ways) {
      SCOPED_TRACE(name);
      std::vector<uint8_t> got(c.length + 16, 0xEE);
      EXPECT_EQ(copy(from.data(), c.length, c.offset, got.data()), k);
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace
}  // namespace reader::pcx_scan
