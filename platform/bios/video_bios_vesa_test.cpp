// Tests of the VESA extension in ROM and from the resident driver: tables through far
// pointers, mode information, mode set, window control, the chained vector.
#include "platform/bios/video_bios_vesa.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/bios/video_bios_rom.h"
#include "platform/bios/video_bios_test_support.h"
#include "platform/devices/vga.h"

namespace platform {
namespace {

using namespace testing_video;

// Checks the VESA answers as a program sees them: calls go through int 10h, and the results are
// read back from the machine's memory at their offsets in the block. The tests of the tables run
// once for each source, ROM and resident driver, with the same expectations apart from the
// segment. Machines are built fresh inside the loops, so no mode or window position carries over
// from one case to the next. The last two tests take other ways in: the far routine from the mode
// information, and a driver built by hand on a running machine.
struct VesaSource {
  const char* label;
  MachineProfile profile;
  // Where both far pointers must lead, which tells the two sources apart.
  uint16_t tables_segment;
};

// The second source starts from the profile without VESA and adds the driver, so that its answers
// come from the driver and not from the ROM.
std::vector<VesaSource> Sources() {
  MachineProfile resident = *MachineProfile::Named("vga-novesa");
  resident.resident_vesa = true;
  return {{"in ROM", MachineProfile{}, video_rom::kSegment},
          {"resident driver", resident, ResidentVesaDriver::kSegment}};
}

// Reads up to the FFFFh end, but at most 64 words: a list without its end fails the test instead
// of running on through memory.
std::vector<uint16_t> ModeList(const Memory& mem, FarPtr list) {
  std::vector<uint16_t> modes;
  for (uint32_t i = 0; i < 64; ++i) {
    uint16_t mode = mem.Read16(list.Linear() + 2 * i);
    if (mode == 0xFFFF) return modes;
    modes.push_back(mode);
  }
  ADD_FAILURE() << "mode list without its FFFFh end";
  return modes;
}

TEST(VesaBios, ControllerInformationLeadsToTheOemTextAndTheModeList) {
  for (const VesaSource& s : Sources()) {
    SCOPED_TRACE(s.label);
    Machine m(s.profile);
    // The canary makes the zeros expected below meaningful: they must have been written by the
    // call.
    FillBuffer(m);
    ASSERT_EQ(Int10(m, 0x4F00).ax, 0x004F);
    const Memory& mem = m.memory();
    EXPECT_EQ(ReadText(mem, kBuffer, 4), "VESA");
    EXPECT_EQ(BufferWord(m, 0x04), 0x0102);
    // The pointer is taken from the block and followed through memory, as a program would do it,
    // not from oem_text().
    FarPtr oem = mem.ReadFarPtr(kBuffer.Linear() + 0x06);
    EXPECT_EQ(oem.segment, s.tables_segment);
    EXPECT_EQ(ReadText(mem, oem), VesaBios::kOemText);
    EXPECT_EQ(mem.Read32(kBuffer.Linear() + 0x0A), 0u);  // 6-bit DAC only
    FarPtr list = mem.ReadFarPtr(kBuffer.Linear() + 0x0E);
    EXPECT_EQ(list.segment, s.tables_segment);
    EXPECT_EQ(ModeList(mem, list), (std::vector<uint16_t>{0x100, 0x101, 0x103, 0x105}));
    EXPECT_EQ(BufferWord(m, 0x12), 16);  // 16 x 64 KB
    for (uint32_t i = 0x14; i < 256; ++i) ASSERT_EQ(BufferByte(m, i), 0) << i;
    EXPECT_EQ(BufferByte(m, 256), kCanary);  // 256 bytes, not more
  }
}

// The page counts follow from 1 MB of video memory: 640x480 takes 307200 bytes, which fits three
// times, so the field holds 2.
TEST(VesaBios, ModeInformationOfEveryListedMode) {
  struct Case {
    uint16_t mode, width, height;
    uint16_t attributes;
    uint8_t pages_minus_1;
  } cases[] = {{0x100, 640, 400, 0x1A, 3},
               {0x101, 640, 480, 0x1A, 2},
               {0x103, 800, 600, 0x1B, 1},
               {0x105, 1024, 768, 0x1A, 0}};
  for (const VesaSource& s : Sources()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << s.label << " mode " << std::hex << c.mode);
      Machine m(s.profile);
      FillBuffer(m);
      ASSERT_EQ(Int10(m, 0x4F01, 0, c.mode).ax, 0x004F);
      EXPECT_EQ(BufferWord(m, 0x00), c.attributes);  // 0x1B: settable, colour graphics
      EXPECT_EQ(BufferByte(m, 0x02), 0x03);           // window A: present, readable
      EXPECT_EQ(BufferByte(m, 0x03), 0x05);           // window B: present, writable
      EXPECT_EQ(BufferWord(m, 0x04), 64);
      EXPECT_EQ(BufferWord(m, 0x06), 64);
      EXPECT_EQ(BufferWord(m, 0x08), 0xA000);
      EXPECT_EQ(BufferWord(m, 0x0A), 0xA000);
      EXPECT_EQ(BufferWord(m, 0x10), c.width);
      EXPECT_EQ(BufferWord(m, 0x12), c.width);
      EXPECT_EQ(BufferWord(m, 0x14), c.height);
      EXPECT_EQ(BufferByte(m, 0x18), 1);  // planes
      EXPECT_EQ(BufferByte(m, 0x19), 8);  // bits per pixel
      EXPECT_EQ(BufferByte(m, 0x1B), 4);  // packed pixel
      EXPECT_EQ(BufferByte(m, 0x1D), c.pages_minus_1);
      EXPECT_EQ(BufferByte(m, 256), kCanary);
    }
  }
}

// The profile's value must arrive unchanged; 0 is included to show that it is not replaced by a
// default.
TEST(VesaBios, GranularityIsReportedAsTheProfileSaysEvenZero) {
  for (uint8_t kb : std::initializer_list<uint8_t>{64, 16, 4, 1, 0}) {
    MachineProfile p;
    p.vesa_granularity_kb = kb;
    Machine m(p);
    Int10(m, 0x4F01, 0, 0x100);
    EXPECT_EQ(BufferWord(m, 0x04), kb);
  }
}

TEST(VesaBios, UnknownModesAndFunctionsAreRefused) {
  Machine m;
  FillBuffer(m);
  EXPECT_EQ(Int10(m, 0x4F01, 0, 0x0102).ax, 0x014F);  // not listed
  EXPECT_EQ(BufferByte(m, 0), kCanary);               // and nothing written
  EXPECT_EQ(Int10(m, 0x4F02, 0x0105).ax, 0x014F);     // listed, not settable
  EXPECT_EQ(Int10(m, 0x4F02, 0x4103).ax, 0x014F);     // no linear frame buffer in 1.2
  // Neither refused mode set may have touched the adapter.
  EXPECT_EQ(m.vga().mode(), DisplayMode::Text80x25Colour);
  // BL = 2 is past the two windows; in the next call BH = 2 is neither set nor get.
  EXPECT_EQ(Int10(m, 0x4F05, 0x0002, 0, 1).ax, 0x014F);  // no window C
  EXPECT_EQ(Int10(m, 0x4F05, 0x0200, 0, 1).ax, 0x014F);
  EXPECT_EQ(Int10(m, 0x4F04).ax, 0x014F);
  // AX comes back as it was sent, which differs from the 014Fh of a known but refused function.
  EXPECT_EQ(Int10(m, 0x4F10).ax, 0x4F10);  // beyond 1.2: not supported at all
}

TEST(VesaBios, Mode103hIs800x600x256AndStandardModesGoThroughFunction00h) {
  Machine m;
  // Leaves a mark in video memory and moves window B, so that the mode set can be seen to clear
  // the one and reset the other.
  m.vga().vram()[0x50000] = 9;
  m.vga().SetWindowPosition(1, 4);
  ASSERT_EQ(Int10(m, 0x4F02, 0x0103).ax, 0x004F);
  EXPECT_EQ(m.vga().mode(), DisplayMode::Vesa800x600x256);
  EXPECT_EQ(m.vga().vram()[0x50000], 0);
  EXPECT_EQ(m.vga().window_position(1), 0);
  EXPECT_EQ(Int10(m, 0x4F03).bx, 0x0103);
  EXPECT_EQ(Int10(m, 0x0F00).ah(), 100);  // columns of 8 pixels

  // The same mark again, this time expected to survive because BX is 103h with bit 15 set.
  m.vga().vram()[0x50000] = 9;
  ASSERT_EQ(Int10(m, 0x4F02, 0x8103).ax, 0x004F);  // bit 15: keep video memory
  EXPECT_EQ(m.vga().vram()[0x50000], 9);

  // Below 100h the number goes to function 00h, so 0F00h and 4F03h must both report mode 3 and the
  // text page must be blank again.
  ASSERT_EQ(Int10(m, 0x4F02, 0x0003).ax, 0x004F);
  EXPECT_EQ(m.vga().mode(), DisplayMode::Text80x25Colour);
  EXPECT_EQ(Int10(m, 0x0F00).al(), 3);
  EXPECT_EQ(Int10(m, 0x4F03).bx, 0x0003);
  EXPECT_EQ(m.memory().Read16(0xB8000), 0x0720);
}

// Positions count in units of the granularity: 48 x 4 KB is 192 KB, or 30000h in video memory.
// Both windows get the same position because writes go through B and reads through A; otherwise
// the last line would read another place than the one written.
TEST(VesaBios, WindowControlSetsAndGetsBothWindows) {
  MachineProfile p;
  p.vesa_granularity_kb = 4;
  Machine m(p);
  Int10(m, 0x4F02, 0x0103);
  EXPECT_EQ(Int10(m, 0x4F05, 0x0000, 0, 48).ax, 0x004F);
  EXPECT_EQ(Int10(m, 0x4F05, 0x0001, 0, 48).ax, 0x004F);
  EXPECT_EQ(Int10(m, 0x4F05, 0x0100).dx, 48);
  EXPECT_EQ(Int10(m, 0x4F05, 0x0101).dx, 48);
  m.memory().Write8(0xA0000, 77);
  EXPECT_EQ(m.vga().vram()[0x30000], 77);  // bank 3
  EXPECT_EQ(m.memory().Read8(0xA0000), 77);
}

// Calls the routine without setting AX, since the registers that matter are BX (BH = 0 set, BL = 1
// window B) and DX.
TEST(VesaBios, TheWindowFunctionOfTheModeInformationIsAFarRoutine) {
  Machine m;
  Int10(m, 0x4F01, 0, 0x103);
  FarPtr routine = m.memory().ReadFarPtr(kBuffer.Linear() + 0x0C);
  ASSERT_FALSE(routine.IsNull());
  Registers r;
  r.bx = 0x0001;
  r.dx = 6;
  ASSERT_TRUE(m.vectors().CallFar(routine, r));
  EXPECT_EQ(m.vga().window_position(1), 6);
}

TEST(ResidentVesaDriver, ChainsEveryOtherCallToTheRomAndGivesTheVectorBack) {
  // This profile's ROM has no VESA services, so 4Fh answers inside the block can only come from
  // the driver.
  Machine m(*MachineProfile::Named("vga-novesa"));
  FarPtr rom_entry = m.vectors().Get(0x10);
  {
    ResidentVesaDriver driver(m);
    EXPECT_NE(m.vectors().Get(0x10), rom_entry);
    EXPECT_EQ(Int10(m, 0x4F00).ax, 0x004F);
    EXPECT_EQ(Int10(m, 0x1B0D).al(), 0x1B);  // passed on to the ROM
    EXPECT_EQ(Int10(m, 0x0F00).al(), 3);
    ASSERT_EQ(Int10(m, 0x4F02, 0x0103).ax, 0x004F);
    EXPECT_EQ(m.vga().mode(), DisplayMode::Vesa800x600x256);
  }
  // The driver was destroyed at the end of the block, and its destructor has put the ROM's entry
  // back.
  EXPECT_EQ(m.vectors().Get(0x10), rom_entry);
  EXPECT_EQ(Int10(m, 0x4F00).al(), 0x00);  // gone with the driver
}

}  // namespace
}  // namespace platform
