// Tests of int 10h: each profile's answers to the adapter tests and the VESA detection walk,
// mode sets with the data area and text memory, the cursor, the state block.
#include "platform/bios/video_bios.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/bios/video_bios_rom.h"
#include "platform/bios/video_bios_test_support.h"
#include "platform/devices/vga.h"

namespace platform {
namespace {

using namespace testing_video;

// The change is applied to the profile before a machine is built from it, because the card is set
// up in the constructor.
MachineProfile Profile(const std::string& name,
                       const std::function<void(MachineProfile&)>& change = {}) {
  MachineProfile p = *MachineProfile::Named(name);
  if (change) change(p);
  return p;
}

// The VESA detection as the reader and the probe make it; `failed_step` 0 when it succeeds.
struct Detection {
  // 1: no function 1Bh; 2: mode 13h missing from the static table; 3: no VESA answer or signature;
  // 5: no mode information.
  int failed_step = 0;
  uint8_t granularity = 0;
};

// Each step relies on what the one before it returned: the state block gives the static table, the
// VESA block gives the mode list, and its first mode is the one asked about. The buffer is
// refilled before each call that writes to it, so that an earlier answer cannot pass for a new
// one.
Detection Detect(Machine& m) {
  const Memory& mem = m.memory();
  Detection d;
  FillBuffer(m);
  // AL goes in as 0Dh and comes back as 0Dh from a card without the function. An early return
  // leaves granularity at 0.
  if (Int10(m, 0x1B0D).al() != 0x1B) return {1};
  FarPtr table = mem.ReadFarPtr(kBuffer.Linear());
  if (!(mem.Read8(table.Linear() + 2) & 0x08)) return {2};
  FillBuffer(m);
  if (Int10(m, 0x4F00).al() != 0x4F) return {3};
  if (ReadText(mem, kBuffer, 4) != "VESA") return {3};
  FarPtr list = mem.ReadFarPtr(kBuffer.Linear() + 0x0E);
  uint16_t first = mem.Read16(list.Linear());
  FillBuffer(m);
  if (Int10(m, 0x4F01, 0, first).al() != 0x4F) return {5};
  // Offset 04h of the mode information is the window granularity in KB, a word whose low byte is
  // enough for the values up to 64 used here.
  d.granularity = BufferByte(m, 0x04);
  return d;
}

// The installer's text-screen start: video segment and snow guard, and its VGA check.
struct TextScreen {
  uint16_t segment;
  bool snow_guard;
};

// The order decides: mode 7 is taken first because its text lies at B000h, then a VGA shows itself
// through 1Ch or BL = 32h and an EGA through BL = 10h. A CGA answers none of them and falls
// through to the snow guard.
TextScreen ProbeTextScreen(Machine& m) {
  if (Int10(m, 0x0F00).al() == 7) return {0xB000, false};
  if (Int10(m, 0x1C00, 0, 0x0007).al() == 0x1C) return {0xB800, false};
  if (Int10(m, 0x1200, 0x0032).al() == 0x12) return {0xB800, false};
  // CX goes in as FFFFh so that an answer shows: EGA and VGA set it to 0009h, while a CGA leaves
  // it alone.
  if (Int10(m, 0x1200, 0x0010, 0xFFFF).cx != 0xFFFF) return {0xB800, false};
  return {0xB800, true};
}

bool CheckVga(Machine& m) {
  // An unanswered call brings back its own 0Dh, which is neither value, so EGA, CGA and MDA fail,
  // and so does a VGA whose profile lacks 1Bh.
  uint8_t al = Int10(m, 0x1B0D).al();
  return al == 0x1B || al == 0;
}

// One row holds a profile, the registers its calls must return and what the probes above must
// conclude from them, so a wrong answer can be told from a wrong conclusion.
struct ProfileCase {
  const char* label;
  MachineProfile profile;
  // Raw answers: AL of 1B0Dh, 1A00h, 1C00h (CX 7), 1200h/BL 32h; CX of 1200h/BL 10h with
  // CX FFFFh; AL, AH of 0Fh; AX of 4F00h.
  uint8_t al_1b, al_1a, al_1c, al_12_32;
  uint16_t cx_12_10;
  uint8_t mode, columns;
  uint16_t ax_4f00;
  // What the programs make of them.
  int detect_failed_step;
  uint8_t granularity;
  bool vga;
  TextScreen screen;
};

// A function the card lacks shows up as the caller's own value: 0Dh for 1B0Dh, 00h for 1A00h,
// 1C00h and 1200h, FFFFh for CX and 4F00h for AX. The granularity is 0 wherever detection stops
// before its last step, as in the row without 1Bh, which has VESA but fails at step 1.
std::vector<ProfileCase> ProfileCases() {
  auto with_granularity = [](uint8_t kb) {
    return Profile("vga-vesa", [kb](MachineProfile& p) { p.vesa_granularity_kb = kb; });
  };
  return {
      {"vga-vesa", Profile("vga-vesa"), 0x1B, 0x1A, 0x1C, 0x12, 0x0009, 3, 80, 0x004F, 0, 64,
       true, {0xB800, false}},
      {"vga-novesa", Profile("vga-novesa"), 0x1B, 0x1A, 0x1C, 0x12, 0x0009, 3, 80, 0x4F00, 3, 0,
       true, {0xB800, false}},
      {"vga-novesa + resident driver",
       Profile("vga-novesa", [](MachineProfile& p) { p.resident_vesa = true; }), 0x1B, 0x1A,
       0x1C, 0x12, 0x0009, 3, 80, 0x004F, 0, 64, true, {0xB800, false}},
      {"ega", Profile("ega"), 0x0D, 0x00, 0x00, 0x00, 0x0009, 3, 80, 0x4F00, 1, 0, false,
       {0xB800, false}},
      {"cga", Profile("cga"), 0x0D, 0x00, 0x00, 0x00, 0xFFFF, 3, 80, 0x4F00, 1, 0, false,
       {0xB800, true}},
      {"mda", Profile("mda"), 0x0D, 0x00, 0x00, 0x00, 0xFFFF, 7, 80, 0x4F00, 1, 0, false,
       {0xB000, false}},
      {"vga-vesa without 1Bh",
       Profile("vga-vesa", [](MachineProfile& p) { p.vga_bios_1b = false; }), 0x0D, 0x1A, 0x1C,
       0x12, 0x0009, 3, 80, 0x004F, 1, 0, false, {0xB800, false}},
      {"granularity 4 KB", with_granularity(4), 0x1B, 0x1A, 0x1C, 0x12, 0x0009, 3, 80, 0x004F, 0,
       4, true, {0xB800, false}},
      {"granularity 1 KB", with_granularity(1), 0x1B, 0x1A, 0x1C, 0x12, 0x0009, 3, 80, 0x004F, 0,
       1, true, {0xB800, false}},
      // The platform reports 0 as the card says it; computing no factor from it is the
      // detection's business.
      {"granularity 0 KB", with_granularity(0), 0x1B, 0x1A, 0x1C, 0x12, 0x0009, 3, 80, 0x004F, 0,
       0, true, {0xB800, false}},
  };
}

TEST(VideoBios, EachProfileAnswersAsItsCardWould) {
  for (const ProfileCase& c : ProfileCases()) {
    SCOPED_TRACE(c.label);
    Machine m(c.profile);
    EXPECT_EQ(Int10(m, 0x1B0D).al(), c.al_1b);
    EXPECT_EQ(Int10(m, 0x1A00).al(), c.al_1a);
    EXPECT_EQ(Int10(m, 0x1C00, 0, 0x0007).al(), c.al_1c);
    EXPECT_EQ(Int10(m, 0x1200, 0x0032).al(), c.al_12_32);
    EXPECT_EQ(Int10(m, 0x1200, 0x0010, 0xFFFF).cx, c.cx_12_10);
    // BH goes in as FFh, so the 0 expected below must have been written by the function.
    Registers r = Int10(m, 0x0F00, 0xFF00);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), c.columns);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_EQ(Int10(m, 0x4F00).ax, c.ax_4f00);

    Detection d = Detect(m);
    EXPECT_EQ(d.failed_step, c.detect_failed_step);
    EXPECT_EQ(d.granularity, c.granularity);
    EXPECT_EQ(CheckVga(m), c.vga);
    TextScreen s = ProbeTextScreen(m);
    EXPECT_EQ(s.segment, c.screen.segment);
    EXPECT_EQ(s.snow_guard, c.screen.snow_guard);
  }
}

TEST(VideoBios, StateBlockIs64BytesAndPointsIntoTheRom) {
  Machine m;
  Int10(m, 0x0200, 0x0000, 0, 0x0C05);  // cursor of page 0 to row 12, column 5
  FillBuffer(m);
  Registers r = Int10(m, 0x1B0D);
  ASSERT_EQ(r.al(), 0x1B);
  EXPECT_NE(BufferByte(m, 63), kCanary);
  EXPECT_EQ(BufferByte(m, 64), kCanary);  // nothing past the 64 bytes
  FarPtr table = m.memory().ReadFarPtr(kBuffer.Linear());
  EXPECT_EQ(table, (FarPtr{video_rom::kStaticTable, video_rom::kSegment}));
  EXPECT_EQ(m.memory().Read8(table.Linear() + 0), 0xFF);  // modes 00h-07h
  EXPECT_EQ(m.memory().Read8(table.Linear() + 2), 0x0F);  // 10h-13h: bit 3 is 13h
  EXPECT_EQ(BufferByte(m, 0x04), 3);                      // mode
  EXPECT_EQ(BufferWord(m, 0x05), 80);                     // columns
  EXPECT_EQ(BufferByte(m, 0x0B), 5);                      // page 0 column
  EXPECT_EQ(BufferByte(m, 0x0C), 12);                     // page 0 row
  EXPECT_EQ(BufferByte(m, 0x1B), 7);                      // cursor end line
  EXPECT_EQ(BufferByte(m, 0x1C), 6);                      // cursor start line
  EXPECT_EQ(BufferWord(m, 0x1E), 0x3D4);
  EXPECT_EQ(BufferByte(m, 0x22), 25);
  EXPECT_EQ(BufferWord(m, 0x23), 16);
  EXPECT_EQ(BufferByte(m, 0x25), 0x08);  // VGA with colour analogue display
  EXPECT_EQ(BufferWord(m, 0x27), 16);

  Int10(m, 0x0013);
  FillBuffer(m);
  Int10(m, 0x1B0D);
  EXPECT_EQ(BufferByte(m, 0x04), 0x13);
  EXPECT_EQ(BufferWord(m, 0x27), 256);
}

TEST(VideoBios, StartsInTextModeWithABlankScreen) {
  for (const char* name : {"vga-vesa", "cga", "mda"}) {
    SCOPED_TRACE(name);
    Machine m(*MachineProfile::Named(name));
    bool mono = std::string(name) == "mda";
    EXPECT_EQ(m.vga().mode(), mono ? DisplayMode::Text80x25Mono : DisplayMode::Text80x25Colour);
    uint32_t base = mono ? Vga::kMonoText : Vga::kColourText;
    EXPECT_EQ(m.vga().text_base(), base);
    // 0720h is a blank cell, a space (20h) with attribute 07h; 80 * 25 * 2 = 4000 bytes puts the
    // last cell at 3998.
    EXPECT_EQ(m.memory().Read16(base), 0x0720);
    EXPECT_EQ(m.memory().Read16(base + 3998), 0x0720);
    EXPECT_EQ(m.video_bios().mode(), mono ? 7 : 3);
  }
}

TEST(VideoBios, TextModeSetClearsTheCardsTextMemoryAndResetsTheDataArea) {
  struct Case {
    const char* profile;
    uint16_t ax;
    uint32_t base, cleared;  // bytes cleared from base
    uint8_t mode;
    uint16_t shape;
  } cases[] = {
      {"vga-vesa", 0x0003, 0xB8000, 0x8000, 3, 0x0607},
      {"vga-vesa", 0x0002, 0xB8000, 0x8000, 2, 0x0607},
      {"vga-vesa", 0x0007, 0xB0000, 0x8000, 7, 0x0B0C},
      {"ega", 0x0003, 0xB8000, 0x8000, 3, 0x0607},
      {"cga", 0x0003, 0xB8000, 0x4000, 3, 0x0607},
      {"mda", 0x0003, 0xB0000, 0x1000, 7, 0x0B0C},  // a monochrome BIOS sets 07h whatever
      {"mda", 0x0087, 0xB0000, 0x1000, 7, 0x0B0C},  // ... and knows no "keep memory" bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " AX=" << std::hex << c.ax);
    Machine m(*MachineProfile::Named(c.profile));
    Memory& mem = m.memory();
    // Both text windows are filled with a marker cell, and the cursor is moved and reshaped, so
    // that what the mode set clears, resets or leaves alone can be told apart.
    for (uint32_t a = 0xB0000; a < 0xC0000; a += 2) mem.Write16(a, 0x1E41);
    Int10(m, 0x0200, 0, 0, 0x0304);
    Int10(m, 0x0100, 0, 0x0000);
    Int10(m, c.ax);
    EXPECT_EQ(mem.Read16(c.base), 0x0720);
    EXPECT_EQ(mem.Read16(c.base + c.cleared - 2), 0x0720);
    // Skipped for 32 KB from B8000h, which ends at C0000h, where the ROM begins. For the CGA the
    // first word left alone is at BC000h, for the MDA at B1000h.
    if (c.base + c.cleared < 0xC0000) {
      EXPECT_EQ(mem.Read16(c.base + c.cleared), 0x1E41);  // the card's memory ends there
    }
    EXPECT_EQ(mem.Read16(c.base == 0xB8000 ? 0xB0000 : 0xB8000), 0x1E41);
    EXPECT_EQ(mem.Read8(video_bda::kMode), c.mode);
    EXPECT_EQ(mem.Read16(video_bda::kColumns), 80);
    EXPECT_EQ(mem.Read16(video_bda::kCursors), 0);
    // Read as one word, the end line at 460h is the low byte and the start line at 461h the high
    // one, which gives the shape as function 01h takes it in CX.
    EXPECT_EQ(mem.Read16(video_bda::kCursorEnd), c.shape);
    EXPECT_EQ(mem.Read8(video_bda::kActivePage), 0);
    EXPECT_EQ(m.vga().text_base(), c.base);
  }
}

TEST(VideoBios, Bit7OfTheModeKeepsMemoryOnEgaAndVgaAndIsReportedBy0Fh) {
  for (const char* name : {"vga-vesa", "ega"}) {
    SCOPED_TRACE(name);
    Machine m(*MachineProfile::Named(name));
    m.memory().Write16(0xB8000, 0x1E41);
    Int10(m, 0x0083);
    EXPECT_EQ(m.memory().Read16(0xB8000), 0x1E41);
    // The mode byte itself holds 03h; function 0Fh adds bit 7 from kInfo, and the plain mode set
    // below clears it again.
    EXPECT_EQ(Int10(m, 0x0F00).al(), 0x83);
    Int10(m, 0x0003);
    EXPECT_EQ(m.memory().Read16(0xB8000), 0x0720);
    EXPECT_EQ(Int10(m, 0x0F00).al(), 0x03);
  }
  Machine cga(*MachineProfile::Named("cga"));
  cga.memory().Write16(0xB8000, 0x1E41);
  Int10(cga, 0x0083);  // a CGA BIOS clears whatever bit 7 says
  EXPECT_EQ(cga.memory().Read16(0xB8000), 0x0720);
  EXPECT_EQ(Int10(cga, 0x0F00).al(), 0x03);
}

TEST(VideoBios, ModesNotEmulatedLeaveTheModeAlone) {
  // These are modes SetMode does not know for the card: it returns before it touches the adapter
  // or the data area, so both the marker and mode 3 must remain.
  struct Case {
    const char* profile;
    uint16_t ax;
  } cases[] = {{"vga-vesa", 0x0001}, {"vga-vesa", 0x0012}, {"ega", 0x0013},
               {"cga", 0x0007},      {"cga", 0x0013}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " AX=" << std::hex << c.ax);
    Machine m(*MachineProfile::Named(c.profile));
    m.memory().Write16(0xB8000, 0x1E41);
    Int10(m, c.ax);
    EXPECT_EQ(m.vga().mode(), DisplayMode::Text80x25Colour);
    EXPECT_EQ(m.memory().Read16(0xB8000), 0x1E41);
    EXPECT_EQ(Int10(m, 0x0F00).al(), 3);
  }
  Machine vga;
  Int10(vga, 0x0013);
  EXPECT_EQ(vga.vga().mode(), DisplayMode::Vga320x200x256);
  EXPECT_EQ(Int10(vga, 0x0F00).ax, 0x2813);  // 40 columns
}

TEST(VideoBios, CursorServicesKeepPositionAndShapePerPage) {
  Machine m;
  Int10(m, 0x0200, 0x0000, 0, 0x1804);  // page 0: row 24, column 4
  Int10(m, 0x0200, 0x0100, 0, 0x0102);  // page 1: row 1, column 2
  Int10(m, 0x0100, 0, 0x0D0E);
  // BH selects the page: DX brings back that page's own row and column, while CX is the one shape
  // shared by the pages.
  Registers r = Int10(m, 0x0300, 0x0000);
  EXPECT_EQ(r.dx, 0x1804);
  EXPECT_EQ(r.cx, 0x0D0E);
  EXPECT_EQ(Int10(m, 0x0300, 0x0100).dx, 0x0102);
  // No page was selected since start-up, so the active page is 0 and its position is expected, not
  // that of page 1.
  VideoBios::TextCursor c = m.video_bios().text_cursor();
  EXPECT_EQ(c.column, 4);
  EXPECT_EQ(c.row, 24);
  EXPECT_EQ(c.start, 0x0D);
  EXPECT_EQ(c.end, 0x0E);
  EXPECT_TRUE(c.visible);
  Int10(m, 0x0100, 0, 0x2000);  // bit 5 of the start line hides it
  EXPECT_FALSE(m.video_bios().text_cursor().visible);
  Int10(m, 0x0100, 0, 0x0700);  // start below end: no cursor
  EXPECT_FALSE(m.video_bios().text_cursor().visible);
}

TEST(VideoBios, UnknownFunctionsReturnTheRegistersUnchanged) {
  Machine m;
  // These AH values have no case in the Int10 switch; distinct values in BX, CX and DX would show
  // a register changed or swapped.
  for (uint16_t ax : std::initializer_list<uint16_t>{0x2000, 0x1D00, 0x4500, 0xFF00}) {
    Registers r = Int10(m, ax, 0x1234, 0x5678, 0x9ABC);
    EXPECT_EQ(r.ax, ax);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 0x5678);
    EXPECT_EQ(r.dx, 0x9ABC);
  }
}

}  // namespace
}  // namespace platform
