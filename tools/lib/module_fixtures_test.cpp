// Tests of the module fixtures: the cell notation and where BuildModule puts each part.
#include "tools/lib/module_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tools {
namespace {

TEST(ModuleFixtures, CellNotation) {
  EXPECT_EQ(Cell("C-2 01 C40"), (ModuleCell{1, 428, 0xC, 0x40}));
  EXPECT_EQ(Cell("B-3 1F A0F"), (ModuleCell{31, 113, 0xA, 0x0F}));
  EXPECT_EQ(Cell("--- .. ..."), ModuleCell{});
  EXPECT_EQ(Cell("#FFF 00 000"), (ModuleCell{0, 0xFFF, 0, 0}));
  EXPECT_EQ(PeriodOf("C-1"), 856);
  EXPECT_EQ(PeriodOf("A#2"), 240);
  ModuleRow row = Row("C-2 01 000 | | --- .. F06");
  EXPECT_EQ(row[0].period, 428);
  EXPECT_EQ(row[1], ModuleCell{});
  EXPECT_EQ(row[2].effect, 0xF);
  EXPECT_EQ(row[3], ModuleCell{});
  for (const char* bad : {"C-4 01 000", "C-2 1 000", "C-2 01 C4", "C-2 01", "H-2 01 000"})
    EXPECT_THROW(Cell(bad), std::invalid_argument) << bad;
  EXPECT_THROW(Row("... | ... | ... | ... | ..."), std::invalid_argument);
}

TEST(ModuleFixtures, LayoutOfTheBuiltFile) {
  ModuleDescription m;
  m.title = "TEST";
  m.samples = {SampleOf({1, 2, 3}, 1, 2, 50)};
  m.samples[0].name = "ONE";
  m.orders = {0, 2};
  m.patterns.resize(1);
  m.patterns[0].Set(63, "... | ... | ... | #ABC 1F F06");
  std::vector<uint8_t> f = BuildModule(m);
  EXPECT_EQ(StoredPatternCount(m), 3u);
  ASSERT_EQ(f.size(), 1084u + 3 * 1024 + 4);  // three bytes padded to two words
  EXPECT_EQ(f[0], 'T');
  EXPECT_EQ(f[20], 'O');
  EXPECT_EQ(f[42] << 8 | f[43], 2);  // length in words, big-endian
  EXPECT_EQ(f[45], 50);
  EXPECT_EQ(f[46] << 8 | f[47], 1);
  EXPECT_EQ(f[48] << 8 | f[49], 2);
  EXPECT_EQ(f[950], 2);  // songLength = the orders given
  EXPECT_EQ(f[952 + 1], 2);
  EXPECT_EQ(std::string(f.begin() + 1080, f.begin() + 1084), "M.K.");
  size_t cell = 1084 + 63 * 16 + 12;
  EXPECT_EQ(f[cell], 0x1A);      // instrument high nibble, period bits 11..8
  EXPECT_EQ(f[cell + 1], 0xBC);  // period bits 7..0
  EXPECT_EQ(f[cell + 2], 0xFF);  // instrument low nibble, effect
  EXPECT_EQ(f[cell + 3], 0x06);
  EXPECT_EQ(SampleDataOffset(m), 1084u + 3 * 1024);
  EXPECT_EQ(f[SampleDataOffset(m) + 2], 3);
  EXPECT_EQ(f.back(), 0);
}

}  // namespace
}  // namespace tools
