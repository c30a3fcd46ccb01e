// Tests: the WAV file's header and data, including the pad byte of an odd length.
#include "hosts/audio/wav_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace hosts {
namespace {

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The hosts' files are written at the machine's rate, PIT clock / 75, to the nearest hertz.
static_assert(WavWriter::kSinkRateHz == 15909);

TEST(WavWriter, WritesAnEightBitMonoPcmHeaderWithTheSizes) {
  struct Case {
    std::vector<std::vector<uint8_t>> writes;
    uint32_t data, file;
  } cases[] = {
      {{}, 0, 44},
      {{{128, 129}, {}, {7, 8}}, 4, 48},
      {{{1, 2, 3}}, 3, 48},  // odd: a pad byte follows the data
  };
  for (const Case& c : cases) {
    std::string path = testing::TempDir() + "out.wav";
    {
      WavWriter wav(path, 15909);
      for (const auto& w : c.writes) wav.Write(w);
    }
    std::vector<uint8_t> b = Slurp(path);
    ASSERT_EQ(b.size(), c.file);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(b, 4), c.file - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(b, 16), 16u);
    EXPECT_EQ(Le16(b, 20), 1);       // PCM
    EXPECT_EQ(Le16(b, 22), 1);       // mono
    EXPECT_EQ(Le32(b, 24), 15909u);  // rate
    EXPECT_EQ(Le32(b, 28), 15909u);  // bytes per second
    EXPECT_EQ(Le16(b, 32), 1);       // block align
    EXPECT_EQ(Le16(b, 34), 8);       // bits
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Le32(b, 40), c.data);
    std::vector<uint8_t> data;
    for (const auto& w : c.writes) data.insert(data.end(), w.begin(), w.end());
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.begin() + 44 + c.data), data);
  }
}

TEST(WavWriter, AFileThatCannotBeCreatedIsAnError) {
  EXPECT_THROW(WavWriter(testing::TempDir() + "no/such/dir/x.wav", 15909), std::runtime_error);
}

}  // namespace
}  // namespace hosts
