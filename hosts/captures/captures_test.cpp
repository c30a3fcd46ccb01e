// Tests: screenshots (indexed PNG with the DAC mapped to 8 bits, text as UTF-8) and dumps.
#include "hosts/captures/captures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "hosts/captures/frame.h"
#include "hosts/captures/png.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace hosts {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// The data of the first chunk of `type` in a PNG file, or "" if it has none.
std::string Chunk(const std::string& png, const std::string& type) {
  for (size_t at = 8; at + 8 <= png.size();) {
    uint32_t length = Be32(png, at);
    if (png.compare(at + 4, 4, type) == 0) return png.substr(at + 8, length);
    at += 12 + length;
  }
  return {};
}

void SetDac(platform::Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  m.Out(0x3C8, index);
  m.Out(0x3C9, r);
  m.Out(0x3C9, g);
  m.Out(0x3C9, b);
}

TEST(Dac6To8, SpreadsSixBitsOverTheFullRange) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},    {1, 4},    {2, 8},    {31, 125},
                                               {32, 130}, {62, 251}, {63, 255}, {0x7F, 255}};
  for (auto [v, expected] : cases) EXPECT_EQ(Dac6To8(v), expected) << int(v);
}

TEST(Screenshot, GraphicsModeIsAnIndexedPngOfTheVisibleScreenWithTheDacAsPalette) {
  platform::Machine m;
  platform::Vga& vga = m.vga();
  vga.SetMode(platform::DisplayMode::Vesa800x600x256);
  SetDac(m, 1, 63, 0, 0);
  SetDac(m, 2, 1, 32, 62);
  SetDac(m, 255, 63, 63, 63);
  auto vram = vga.vram();
  vram[0] = 1;                 // (0, 0)
  vram[799] = 2;               // (799, 0)
  vram[800 * 81 + 736] = 255;  // the first pixel of the second bank's row
  vram[800 * 599 + 799] = 2;   // the last visible pixel
  vram[800 * 600] = 1;         // below the screen: not shown

  std::string path = testing::TempDir() + "graphics.png";
  WriteScreenshot(m, path);
  std::string png = Slurp(path);
  std::string ihdr = Chunk(png, "IHDR");
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(Be32(ihdr, 0), 800u);
  EXPECT_EQ(Be32(ihdr, 4), 600u);
  EXPECT_EQ(ihdr[8], 8);  // bit depth
  EXPECT_EQ(ihdr[9], 3);  // colour type: palette
  std::string plte = Chunk(png, "PLTE");
  ASSERT_EQ(plte.size(), 768u);
  EXPECT_EQ(plte.substr(3, 6), std::string("\xFF\x00\x00\x04\x82\xFB", 6));
  EXPECT_EQ(plte.substr(765, 3), "\xFF\xFF\xFF");
  auto mapped = DacToRgb(vga.dac());  // every entry, also those the mode set loaded
  EXPECT_EQ(plte, std::string(mapped.begin(), mapped.end()));

  RgbImage image = ReadPngRgb(path);
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  auto pixel = [&](int x, int y) {
    size_t i = (size_t(y) * 800 + size_t(x)) * 3;
    return std::array<int, 3>{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
  };
  using P = std::array<int, 3>;
  EXPECT_EQ(pixel(0, 0), (P{255, 0, 0}));
  EXPECT_EQ(pixel(799, 0), (P{4, 130, 251}));
  EXPECT_EQ(pixel(1, 0), (P{0, 0, 0}));
  EXPECT_EQ(pixel(736, 81), (P{255, 255, 255}));
  EXPECT_EQ(pixel(799, 599), (P{4, 130, 251}));
  EXPECT_EQ(pixel(0, 599), (P{0, 0, 0}));
}

TEST(Screenshot, TextModeIsTheRowsInUtf8WithoutTrailingBlanks) {
  platform::Machine m;
  m.vga().SetMode(platform::DisplayMode::Text80x25Colour);
  auto cells = m.memory().Ram(0xB8000, kTextBytes);
  auto put = [&](int column, int row, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      cells[size_t((row - 1) * 80 + column - 1 + int(i)) * 2] = uint8_t(bytes[i]);
      cells[size_t((row - 1) * 80 + column - 1 + int(i)) * 2 + 1] = 0x1F;
    }
  };
  put(1, 1, "\xC9\xCD\xBB Hi ");
  put(80, 2, "\x10");
  put(3, 25, std::string("\xFA\x00\xFA", 3));
  put(1, 3, std::string("\0\0", 2));

  std::string path = testing::TempDir() + "text.txt";
  WriteScreenshot(m, path);
  std::string expected = "╔═╗ Hi\n" + std::string(79, ' ') + "►\n";
  for (int row = 3; row <= 24; ++row) expected += "\n";
  expected += "  · ·\n";
  EXPECT_EQ(Slurp(path), expected);
}

TEST(Dumps, AreTheRawBytesOfVramDacAndTextCells) {
  platform::Machine m;
  m.vga().SetMode(platform::DisplayMode::Vesa800x600x256);
  m.vga().vram()[0xFFFFF] = 0xAB;
  SetDac(m, 0, 1, 2, 3);
  m.memory().Write8(0xB8000 + 3999, 0x4E);
  std::string dir = testing::TempDir();
  DumpVram(m, dir + "vram.bin");
  DumpPalette(m, dir + "dac.bin");
  DumpText(m, dir + "text.bin");
  std::string vram = Slurp(dir + "vram.bin"), dac = Slurp(dir + "dac.bin"),
              text = Slurp(dir + "text.bin");
  ASSERT_EQ(vram.size(), 1u << 20);
  EXPECT_EQ(uint8_t(vram.back()), 0xAB);
  ASSERT_EQ(dac.size(), 768u);
  EXPECT_EQ(dac.substr(0, 3), "\x01\x02\x03");
  ASSERT_EQ(text.size(), 4000u);
  EXPECT_EQ(uint8_t(text.back()), 0x4E);
}

TEST(Dumps, AnUnwritableFileIsAnErrorNamingIt) {
  platform::Machine m;
  std::string path = testing::TempDir() + "no/such/dir/x.bin";
  try {
    DumpPalette(m, path);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + path + " (No such file or directory)");
  }
}

// Indices come back as stored, also where palette entries repeat (as entries 0 to 20 are
// all black while a page picture is shown).
TEST(ReadPngIndexed, GivesTheStoredIndicesAndPalette) {
  std::array<uint8_t, 768> palette{};
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(i < 63 ? 0 : i * 7);
  std::vector<uint8_t> indices(40 * 3);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i * 37);
  const std::string path = testing::TempDir() + "indexed.png";
  WriteIndexedPng(path, 40, 3, indices, palette);
  IndexedImage image = ReadPngIndexed(path);
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.indices, indices);
  EXPECT_EQ(image.palette, palette);
  const std::string rgb = testing::TempDir() + "rgb.png";
  WriteRgbPng(rgb, 2, 1, std::vector<uint8_t>(6, 9));
  EXPECT_THROW(ReadPngIndexed(rgb), std::runtime_error);
}

// The workers write what WriteIndexedPng writes: the same files, also when more are given
// than they hold waiting, from buffers used again, when strips are those of the screen before
// (shared, with each file's own palette), and when one file is given twice (the second screen
// wins, whole).
TEST(PngWriter, WritesTheSameFilesAsWriteIndexedPng) {
  struct Case {
    const char* name;
    int width, height;
    int seed;      // 0: one colour
    int mark = -1;  // a row of another colour
  };
  const Case cases[] = {
      {"flat", 800, 600, 0},          {"flat-same", 800, 600, 0},   {"flat-300", 800, 600, 0, 300},
      {"flat-599", 800, 600, 0, 599}, {"noise", 800, 600, 7},       {"noise-0", 800, 600, 7, 0},
      {"narrow", 1, 300, 3},          {"narrow-same", 1, 300, 3},   {"wide", 640, 1, 5},
      {"small", 3, 2, 11},            {"noise2", 800, 600, 13},     {"flat2", 320, 200, 0},
      {"twice", 800, 600, 17},        {"twice", 20, 10, 19},        {"strip", 7, 128, 23},
      {"strip1", 5, 129, 29},         {"strips", 9, 256, 31},       {"strips-same", 9, 256, 31}};
  auto palette = [&](const Case& c) {
    std::array<uint8_t, 768> p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 5 + 1 + size_t(&c - cases));
    return p;
  };
  auto pixels = [](const Case& c) {
    std::vector<uint8_t> v(size_t(c.width) * size_t(c.height), 9);
    uint32_t x = uint32_t(c.seed);
    if (c.seed != 0)
      for (size_t i = 0; i < v.size(); ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = uint8_t(i % 97 < 40 ? x >> 24 : 17);  // noise and runs
      }
    if (c.mark >= 0) std::fill_n(v.begin() + c.mark * c.width, c.width, uint8_t(0xEE));
    return v;
  };
  const std::string dir = testing::TempDir();
  {
    PngWriter writer;
    for (const Case& c : cases) {
      std::vector<uint8_t> buffer = writer.SpareBuffer();
      buffer = pixels(c);
      writer.WriteIndexed(dir + "async-" + c.name + ".png", c.width, c.height, std::move(buffer),
                          palette(c));
    }
    writer.Finish();
  }
  for (const Case& c : cases) {
    auto same_name = [&](const Case& later) { return std::string_view(later.name) == c.name; };
    if (std::any_of(&c + 1, std::end(cases), same_name)) continue;  // written over later
    SCOPED_TRACE(c.name);
    const std::string plain = dir + "plain-" + c.name + ".png";
    WriteIndexedPng(plain, c.width, c.height, pixels(c), palette(c));
    const std::string async = dir + "async-" + c.name + ".png";
    EXPECT_EQ(Slurp(async), Slurp(plain));
    IndexedImage image = ReadPngIndexed(async);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.indices, pixels(c));
    EXPECT_EQ(image.palette, palette(c));
  }
}

// A path that cannot be created fails at once; a file that fails while it is written (a
// full disk) fails the next call or Finish, once, naming which file it was. Only regular
// files are removed after a failure.
TEST(PngWriter, ReportsAFileThatCannotBeWritten) {
  std::array<uint8_t, 768> palette{};
  PngWriter writer;
  EXPECT_THROW(writer.WriteIndexed(testing::TempDir() + "no/dir/x.png", 4, 4,
                                   std::vector<uint8_t>(16), palette),
               std::runtime_error);
  if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
  writer.WriteIndexed(testing::TempDir() + "fine.png", 4, 4, std::vector<uint8_t>(16), palette);
  writer.WriteIndexed("/dev/full", 800, 600, std::vector<uint8_t>(800 * 600, 1), palette);
  try {
    writer.Finish();
    ADD_FAILURE() << "no failure reported";
  } catch (const PngWriter::Failed& failed) {
    EXPECT_EQ(failed.index, 1u);
    EXPECT_STREQ(failed.what(), "cannot write /dev/full (No space left on device)");
  }
  EXPECT_NO_THROW(writer.Finish());
  EXPECT_TRUE(std::ifstream("/dev/full"));
  EXPECT_EQ(ReadPngIndexed(testing::TempDir() + "fine.png").indices, std::vector<uint8_t>(16));
}

}  // namespace
}  // namespace hosts
