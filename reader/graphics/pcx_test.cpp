// Tests of LoadPcx: runs, rows, scale, skip colour, palettes, sources and damaged files.
#include "reader/graphics/pcx.h"

#include <gtest/gtest.h>

#include "common/library.h"
#include "reader/graphics/graphics_test_support.h"
#include "tools/lib/library_writer.h"

namespace reader {
namespace {

using testing::EncodeLiterals;
using testing::MakePcx;
using testing::RampPalette;
using testing::Screen;
using testing::ScratchDrive;

// A screen with a scratch drive and the library reader, nothing drawn yet (all colour 7).
struct PcxFixture {
  // Colour 7 everywhere lets a test tell an undrawn pixel from a drawn one. The library is
  // initialised but not opened, so pictures come from the scratch drive until a test opens one.
  PcxFixture() : drive(screen.machine), library(screen.machine), loader(screen.display, library) {
    screen.FillVram(7);
    library.InitLibrary();
  }
  // By default the palette is not shown and colour 0 is skipped. Tests whose pictures may draw 0
  // set skipColour to 200, a value their data does not use.
  struct Args {
    uint16_t x = 0, y = 0;
    uint8_t firstColour = 0, lastColour = 255, paletteMode = 255, skipColour = 0,
            colourOffset = 0, scale = 1;
  };
  // 99 is neither of the documented results, so it shows up if LoadPcx leaves the result unset.
  uint16_t Load(const std::string& name, const Args& a) {
    uint16_t result = 99;
    loader.LoadPcx(result, common::CountedString<255>(name), a.x, a.y, a.firstColour, a.lastColour, a.paletteMode, a.skipColour,
                   a.colourOffset, a.scale);
    return result;
  }
  uint16_t LoadFile(const std::vector<uint8_t>& file, const Args& a) {
    drive.Write("PIC.PCX", file);
    return Load("PIC.PCX", a);
  }
  // The screen row y from x, n pixels.
  std::vector<uint8_t> Row(uint32_t x, uint32_t y, uint32_t n) {
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(screen.Vram(x + i, y));
    return v;
  }

  // Members are built in this order whatever the constructor's list says: the drive and library
  // need the screen's machine, and the loader needs both the display and the library.
  Screen screen;
  ScratchDrive drive;
  common::Library library;
  PcxLoader loader;
};

using Bytes = std::vector<uint8_t>;

reader::Palette Filled(uint8_t v) {
  reader::Palette p;
  p.fill(v);
  return p;
}

TEST(LoadPcx, RunLengths) {
  struct Case {
    const char* what;
    uint16_t width;
    Bytes data;
    Bytes row;  // the first row drawn at (10, 10)
  };
  // Each expected row is one pixel longer than the picture, and its last 7 proves that drawing
  // stopped at the width. The count of a run is its byte less C0h, so C2h 30h gives 30h twice.
  const Case cases[] = {
      {"C1h 05h is one pixel of 5", 3, {0xC1, 0x05, 1, 2}, {5, 1, 2, 7}},
      {"C0h alone is one pixel of C0h", 3, {0xC0, 1, 2}, {0xC0, 1, 2, 7}},
      {"00h..BFh are pixels", 4, {0x00 + 3, 0xBF, 0x40, 9}, {3, 0xBF, 0x40, 9, 7}},
      {"C2h repeats twice", 3, {0xC2, 0x30, 4}, {0x30, 0x30, 4, 7}},
  };
  for (const Case& c : cases) {
    PcxFixture f;
    PcxFixture::Args a;
    a.x = 10;
    a.y = 10;
    a.skipColour = 200;
    EXPECT_EQ(f.LoadFile(MakePcx(0, 0, uint16_t(c.width - 1), 0, c.data, RampPalette()), a), 0) << c.what;
    EXPECT_EQ(f.Row(10, 10, uint32_t(c.row.size())), c.row) << c.what;
  }
}

TEST(LoadPcx, FFhRunsSixtyThreePixels) {
  PcxFixture f;
  PcxFixture::Args a;
  // The run is of colour 0, which the default skip colour would leave undrawn.
  a.skipColour = 200;
  ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 63, 0, {0xFF, 0x00, 0x01}, RampPalette()), a), 0);
  Bytes row = f.Row(0, 0, 65);
  EXPECT_EQ(Bytes(row.begin(), row.begin() + 63), Bytes(63, 0));
  EXPECT_EQ(row[63], 1);
  EXPECT_EQ(row[64], 7);
}

TEST(LoadPcx, RunsCrossRowsAndNarrowPicturesStepDown) {
  {
    // A run of 5 that starts 3 pixels before the end of a 4-pixel row.
    PcxFixture f;
    PcxFixture::Args a;
    a.x = 100;
    a.y = 50;
    a.skipColour = 200;
    // The picture is 4 by 2: one pixel of 1, five of 9 and the singles 2 and 3 make exactly 8.
    // Three of the nines end the first row and two begin the next.
    ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 3, 1, {1, 0xC5, 9, 2, 3}, RampPalette()), a), 0);
    EXPECT_EQ(f.Row(100, 50, 5), (Bytes{1, 9, 9, 9, 7}));
    EXPECT_EQ(f.Row(100, 51, 5), (Bytes{9, 9, 2, 3, 7}));
  }
  {
    PcxFixture f;
    PcxFixture::Args a;
    a.x = 5;
    a.y = 5;
    a.skipColour = 200;
    // With a width of one, every pixel ends a row, so each byte must move down a line and return
    // to x = 5.
    ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 0, 2, {1, 2, 3}, RampPalette()), a), 0);
    EXPECT_EQ(f.Row(5, 5, 2), (Bytes{1, 7}));
    EXPECT_EQ(f.Row(5, 6, 2), (Bytes{2, 7}));
    EXPECT_EQ(f.Row(5, 7, 2), (Bytes{3, 7}));
  }
}

TEST(LoadPcx, TheWindowNeedNotStartAtZero) {
  PcxFixture f;
  PcxFixture::Args a;
  a.skipColour = 200;
  // Columns 30 to 31 and rows 40 to 41 make a 2 by 2 picture. The window gives only the size; the
  // place on screen comes from x and y alone.
  ASSERT_EQ(f.LoadFile(MakePcx(30, 40, 31, 41, {1, 2, 3, 4}, RampPalette()), a), 0);
  EXPECT_EQ(f.Row(0, 0, 3), (Bytes{1, 2, 7}));
  EXPECT_EQ(f.Row(0, 1, 3), (Bytes{3, 4, 7}));
  // Bytes 4 and 10 are the low bytes of xmin and ymax in the PCX header, kept in the loader after
  // the call.
  EXPECT_EQ(f.loader.PcxHeader[4], 30);
  EXPECT_EQ(f.loader.PcxHeader[10], 41);
}

TEST(LoadPcx, ScaleTwoDrawsSquaresAndAdvancesRowsByTwo) {
  for (uint8_t scale : std::initializer_list<uint8_t>{2, 3}) {
    PcxFixture f;
    PcxFixture::Args a;
    a.x = 10;
    a.y = 20;
    a.scale = scale;
    a.skipColour = 200;
    ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 2, 1, {1, 2, 3, 4, 5, 6}, RampPalette()), a), 0);
    // The loop takes in a border two pixels wide on every side, so squares that spill over are
    // caught too.
    for (uint32_t y = 18; y < 20u + 2 * scale + 2; ++y)
      for (uint32_t x = 8; x < 10u + 3 * scale + 2; ++x) {
        const bool inside = x >= 10 && x < 10u + 3 * scale && y >= 20 && y < 20u + 2 * scale;
        // At scale 2, the point (13, 22) lies in picture column 1 and row 1, which gives 1 + 1 + 3
        // = 5.
        const uint8_t expected =
            inside ? uint8_t(1 + (x - 10) / scale + 3 * ((y - 20) / scale)) : uint8_t(7);
        ASSERT_EQ(f.screen.Vram(x, y), expected) << "scale " << int(scale) << " (" << x << ", " << y << ")";
      }
  }
}

TEST(LoadPcx, ScaleZeroCountsAsOne) {
  PcxFixture f;
  PcxFixture::Args a;
  a.scale = 0;
  a.skipColour = 200;
  ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 1, 0, {1, 2}, RampPalette()), a), 0);
  EXPECT_EQ(f.Row(0, 0, 3), (Bytes{1, 2, 7}));
  EXPECT_EQ(f.Row(0, 1, 3), (Bytes{7, 7, 7}));
}

TEST(LoadPcx, A320By200PictureAtScaleTwoCovers640By400) {
  PcxFixture f;
  PcxFixture::Args a;
  a.scale = 2;
  a.skipColour = 200;
  Bytes data;  // each row: five runs of 63 pixels of row mod 100, then 150..154
  // Five runs of 63 make 315 pixels and the five singles complete the 320. Since each row has its
  // own colour up to row 99, a slip of one row shows.
  for (int row = 0; row < 200; ++row) {
    for (int run = 0; run < 5; ++run) {
      data.push_back(0xC0 + 63);
      data.push_back(uint8_t(row % 100));
    }
    for (uint8_t v = 150; v < 155; ++v) data.push_back(v);
  }
  ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 319, 199, data, RampPalette()), a), 0);
  struct Probe {
    uint32_t x, y;
    uint8_t colour;
  };
  const Probe probes[] = {{0, 0, 0},     {1, 1, 0},       {0, 2, 1},       {0, 398, 99},
                          {629, 399, 99}, {630, 398, 150}, {639, 399, 154}, {640, 399, 7},
                          {0, 400, 7},   {639, 400, 7}};
  for (const Probe& p : probes) EXPECT_EQ(f.screen.Vram(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

TEST(LoadPcx, TheSkipColourLeavesThePixelAndStillAdvances) {
  PcxFixture f;
  PcxFixture::Args a;
  // The skip colour is compared after the offset is added: 5 + 125 = 130 is skipped both as a
  // single and as a run of one, while 1 and 2 become 126 and 127.
  a.skipColour = 130;
  a.colourOffset = 125;
  ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 3, 0, {1, 5, 0xC1, 5, 2}, RampPalette()), a), 0);
  EXPECT_EQ(f.Row(0, 0, 5), (Bytes{126, 7, 7, 127, 7}));
}

TEST(LoadPcx, PaletteModes) {
  struct Case {
    uint8_t mode;
    bool working_set;
  };
  const Case cases[] = {{0, true}, {1, true}, {3, true}, {254, true}, {255, false}};
  for (const Case& c : cases) {
    PcxFixture f;
    PcxFixture::Args a;
    a.paletteMode = c.mode;
    // Both the working palette and the DAC start at level 1, so mode 255 can be seen to leave them
    // alone while the target palette is still filled.
    f.screen.display.WorkingPalette.fill(1);
    f.screen.display.UploadPalette();
    const uint64_t start = f.screen.machine.now_ns();
    ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 0, 0, {1}, RampPalette()), a), 0);
    const reader::Palette& target = f.screen.display.TargetPalette;
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(target[size_t(3 * i)], i / 4) << int(c.mode);
      ASSERT_EQ(target[size_t(3 * i + 1)], (255 - i) / 4) << int(c.mode);
      ASSERT_EQ(target[size_t(3 * i + 2)], i / 8) << int(c.mode);
    }
    const reader::Palette expected_working = c.working_set ? target : Filled(1);
    EXPECT_EQ(f.screen.display.WorkingPalette, expected_working) << int(c.mode);
    EXPECT_EQ(f.screen.machine.vga().dac(), expected_working) << int(c.mode);
    // A fade of 62 steps and a last pass. The upload outlasts the retrace, so each pass
    // begins a frame of its own, and its further waits return within the retrace the first
    // one found, as long as their 1 us reads of 3DAh last (64 of them): 1..64 waits cost a
    // frame a pass, 254 four.
    const uint64_t frames = (f.screen.machine.now_ns() - start) / platform::Vga::kFrameNs;
    if (c.mode >= 1 && c.mode <= 254) {
      // Rounds the waits up to groups of 64: modes 1 and 3 give one frame a pass, so 62 to 63 in
      // all, and 254 gives four, so 248 to 252.
      const uint64_t per_pass = (c.mode + 63u) / 64u;
      EXPECT_GE(frames, 62u * per_pass) << int(c.mode);
      EXPECT_LE(frames, 63u * per_pass) << int(c.mode);
    } else {
      EXPECT_EQ(frames, 0u) << int(c.mode);
    }
  }
}

TEST(LoadPcx, ColoursTakenAndOffsetIntoTheTargetPalette) {
  struct Case {
    const char* what;
    uint8_t first, last, offset;
    int set_from, set_to;  // slots; the range may wrap past 255
  };
  // The slot range is written before wrapping: entries 250 to 255 with offset 10 are 260 to 265,
  // which land in slots 4 to 9. A start above the end, as in 1 to 0, means no slot changes.
  const Case cases[] = {
      {"the page picture's 0..125 + 125", 0, 125, 125, 125, 250},
      {"first above last takes none", 9, 8, 0, 1, 0},
      {"slots wrap at 256", 250, 255, 10, 260, 265},
      {"the whole palette", 0, 255, 0, 0, 255},
  };
  for (const Case& c : cases) {
    PcxFixture f;
    PcxFixture::Args a;
    a.firstColour = c.first;
    a.lastColour = c.last;
    a.colourOffset = c.offset;
    a.skipColour = 200;
    // A known level in every slot shows which ones the load left untouched.
    f.screen.display.TargetPalette.fill(0x2A);
    ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 0, 0, {100}, RampPalette()), a), 0) << c.what;
    for (int slot = 0; slot < 256; ++slot) {
      int entry = -1;
      // Finds the picture entry that should land in this slot by undoing the wrap and then the
      // offset: slot 4 matches 260, which is entry 250. Without a match, entry stays -1.
      for (int s = c.set_from; s <= c.set_to; ++s)
        if (s % 256 == slot) entry = s - c.offset;
      const reader::Palette& t = f.screen.display.TargetPalette;
      if (entry < 0) {
        ASSERT_EQ(t[size_t(3 * slot)], 0x2A) << c.what << " slot " << slot;
      } else {
        ASSERT_EQ(t[size_t(3 * slot)], entry / 4) << c.what << " slot " << slot;
        ASSERT_EQ(t[size_t(3 * slot + 1)], (255 - entry) / 4) << c.what << " slot " << slot;
      }
    }
    EXPECT_EQ(f.screen.Vram(0, 0), uint8_t(100 + c.offset)) << c.what;  // colours wrap too
  }
}

TEST(LoadPcx, TheLibraryComesBeforeTheDiskFile) {
  PcxFixture f;
  tools::LibraryWriter writer;
  writer.Add("PIC.PCX", MakePcx(0, 0, 1, 0, {11, 12}, RampPalette()));
  writer.Add("OTHER.PCX", MakePcx(0, 0, 0, 0, {3}, RampPalette()));
  writer.Write(f.drive.dir() / "KLT.LIB");
  ASSERT_TRUE(f.library.OpenLibrary("KLT.LIB"));
  // The same name exists in both places with different pixels, so the colours drawn tell which
  // source was read.
  f.drive.Write("PIC.PCX", MakePcx(0, 0, 1, 0, {21, 22}, RampPalette()));
  f.drive.Write("DISK.PCX", MakePcx(0, 0, 1, 0, {31, 32}, RampPalette()));
  PcxFixture::Args a;
  a.skipColour = 200;
  EXPECT_EQ(f.Load("PIC.PCX", a), 0);
  EXPECT_EQ(f.Row(0, 0, 2), (Bytes{11, 12}));
  a.y = 1;
  EXPECT_EQ(f.Load("DISK.PCX", a), 0);  // not in the library: from the current directory
  EXPECT_EQ(f.Row(0, 1, 2), (Bytes{31, 32}));
  a.y = 2;
  // Row 2 has not been drawn on yet, so it must still hold the background after the failed load.
  EXPECT_EQ(f.Load("MISSING.PCX", a), 1);
  EXPECT_EQ(f.Row(0, 2, 2), (Bytes{7, 7}));
}

TEST(LoadPcx, PicturesInTheLibraryAreReadThroughItsEntry) {
  PcxFixture f;
  tools::LibraryWriter writer;
  Bytes data;  // a picture larger than the read buffer, so that it refills
  // Values stay below 150, so no byte is a run byte and 5000 data bytes are 5000 pixels. With a
  // 2048-byte buffer they take three refills.
  for (int i = 0; i < 5000; ++i) data.push_back(uint8_t(i % 150));
  // The neighbours are filled with bytes the picture's data never uses, so a read that starts or
  // ends outside the entry changes the pixels or the palette.
  writer.Add("A.PCX", Bytes(3000, 0xEE));
  writer.Add("BIG.PCX", MakePcx(0, 0, 99, 49, data, RampPalette()));
  writer.Add("Z.PCX", Bytes(3000, 0xDD));
  writer.Write(f.drive.dir() / "KLT.LIB");
  ASSERT_TRUE(f.library.OpenLibrary("KLT.LIB"));
  PcxFixture::Args a;
  a.skipColour = 200;
  ASSERT_EQ(f.Load("BIG.PCX", a), 0);
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(f.screen.Vram(i % 100, i / 100), i % 150) << i;
  EXPECT_EQ(f.screen.Vram(0, 50), 7);
  EXPECT_EQ(f.screen.display.TargetPalette[3 * 255], 255 / 4);
}

// The data comes in refills of the read buffer: the library entry is left at the end of
// the last one, whatever the decoder read ahead, and the next read of the entry goes on
// from there.
TEST(LoadPcx, TheLibraryEntryIsLeftWhereTheRefillsEnd) {
  struct Case {
    const char* what;
    uint16_t width, height;
    uint32_t refills;
  } cases[] = {
      {"one refill", 100, 10, 1},
      {"three refills", 100, 50, 3},
      {"more than a read-ahead", 800, 100, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PcxFixture f;
    Bytes data;
    for (uint32_t i = 0; i < uint32_t(c.width) * c.height; ++i) data.push_back(uint8_t(i % 150));
    // These extra bytes let the last refill be a full 2048 bytes, as the position worked out below
    // requires. Neighbouring bytes differ, so resuming at a slightly wrong place is noticed.
    for (uint32_t i = 0; i < 70000; ++i) data.push_back(uint8_t(i * 7));  // past the picture
    const Bytes file = MakePcx(0, 0, uint16_t(c.width - 1), uint16_t(c.height - 1), data, RampPalette());
    tools::LibraryWriter writer;
    writer.Add("A.PCX", Bytes(3000, 0xEE));
    writer.Add("BIG.PCX", file);
    writer.Write(f.drive.dir() / "KLT.LIB");
    ASSERT_TRUE(f.library.OpenLibrary("KLT.LIB"));
    ASSERT_EQ(f.Load("BIG.PCX", {}), 0);
    // Data starts after the 128-byte header and is taken in whole buffers: 80000 pixels need 40 of
    // them, so the entry is left at 128 + 81920 = 82048.
    const uint32_t end = 128 + 2048 * c.refills;
    EXPECT_EQ(f.library.position(), int32_t(end));
    Bytes next(4);
    uint16_t got = 0;
    f.library.ReadEntry(next, 4, got);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(next, Bytes(file.begin() + end, file.begin() + end + 4));
  }
}

TEST(LoadPcx, AMissingPictureChangesNothing) {
  PcxFixture f;
  f.screen.display.TargetPalette.fill(5);
  // Compared again after the call, to show that a failed load keeps no heap memory.
  const uint32_t heap = f.screen.machine.dos().MaxAvail();
  EXPECT_EQ(f.Load("NONE.PCX", {}), 1);
  for (uint8_t v : f.screen.machine.vga().vram()) ASSERT_EQ(v, 7);
  EXPECT_EQ(f.screen.display.TargetPalette, Filled(5));
  EXPECT_EQ(f.screen.machine.dos().MaxAvail(), heap);
}

TEST(LoadPcx, DamagedFiles) {
  struct Case {
    const char* what;
    Bytes file;
    uint16_t result;
    uint32_t drawn;  // pixels of row 0 changed from 7, at most
  };
  // The corners give a picture of 65536 by 65536 pixels, so the end of the data has to stop the
  // decoder, not the size.
  Bytes huge = MakePcx(0, 0, 0xFFFF, 0xFFFF, {1, 2, 3}, RampPalette());
  Bytes reversed = MakePcx(10, 10, 5, 20, {1, 2, 3}, RampPalette());
  Bytes run_without_value = MakePcx(0, 0, 9999, 0, {}, RampPalette());
  // Cutting back to 128 bytes keeps only the header. After the 768 zeros, the final C5h promises
  // five pixels but the file ends there, so at most the 768 pixels of colour 0 are drawn.
  run_without_value.resize(128);
  run_without_value.resize(128 + 768, 0);
  run_without_value.push_back(0xC5);  // the source runs dry inside a run
  // Header and palette need 128 + 768 = 896 bytes, so 895 is the longest file refused. For the
  // huge picture the limit is generous: each of its 772 bytes after the header counted as a full
  // run of 63.
  const Case cases[] = {
      {"an empty file", {}, 1, 0},
      {"a header alone", Bytes(128, 0), 1, 0},
      {"one byte short of header and palette", Bytes(895, 0), 1, 0},
      {"w x h far beyond the data", huge, 0, (3 + 1 + 768) * 63},
      {"xmax before xmin", reversed, 0, 0},
      {"a run whose value never comes", run_without_value, 0, 768},
  };
  for (const Case& c : cases) {
    PcxFixture f;
    PcxFixture::Args a;
    a.skipColour = 200;
    a.paletteMode = 0;
    const uint32_t heap = f.screen.machine.dos().MaxAvail();
    const reader::Palette dac = f.screen.machine.vga().dac();
    EXPECT_EQ(f.LoadFile(c.file, a), c.result) << c.what;
    // Counts changes over the whole of video memory, so stray pixels far from the picture count
    // against the limit as well.
    uint32_t changed = 0;
    for (uint8_t v : f.screen.machine.vga().vram()) changed += v != 7;
    EXPECT_LE(changed, c.drawn) << c.what;
    EXPECT_EQ(f.screen.machine.dos().MaxAvail(), heap) << c.what;
    // A refused file must leave both palettes as they were, even though paletteMode 0 would have
    // set the colours at once.
    if (c.result == 1) {
      EXPECT_EQ(f.screen.display.TargetPalette, reader::Palette{}) << c.what;
      EXPECT_EQ(f.screen.machine.vga().dac(), dac) << c.what;
    }
  }
}

TEST(LoadPcx, TheReadBufferGoesBackToTheHeap) {
  PcxFixture f;
  // The total is taken after the fixture is built, so only what LoadPcx itself takes and gives
  // back is measured, here on a load that succeeds.
  const uint32_t free_before = f.screen.machine.dos().MemAvail();
  ASSERT_EQ(f.LoadFile(MakePcx(0, 0, 1, 0, {1, 2}, RampPalette()), {}), 0);
  EXPECT_EQ(f.screen.machine.dos().MemAvail(), free_before);
}

}  // namespace
}  // namespace reader
