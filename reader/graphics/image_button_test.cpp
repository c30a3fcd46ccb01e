// Tests of image buttons: loading from the library, drawing states, hit boxes, bad pictures.
#include "reader/graphics/image_button.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/library.h"
#include "reader/graphics/graphics_test_support.h"
#include "reader/graphics/pointer.h"
#include "tools/lib/library_writer.h"

namespace reader {
namespace {

using testing::Screen;
using testing::ScratchDrive;
using Bytes = std::vector<uint8_t>;

// A w x h GFX picture whose pixel (c, r) is base + c + r, colour `key` at (0, 0).
Bytes Gfx(uint16_t w, uint16_t h, uint8_t base, uint8_t key = 52) {
  // The header is width then height, each low byte first, and the pixels follow row by row, so a
  // 40 x 20 picture takes 4 + 800 = 804 bytes.
  Bytes b = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) b.push_back(uint8_t(base + c + r));
  // The first pixel stands right behind the four header bytes. A picture without pixels ends
  // there, so writing b[4] would run past the vector.
  if (w && h) b[4] = key;
  return b;
}

// Writes the given entries to a real library file on a scratch drive and opens it, so each test
// loads through the same path as LoadButton's callers.
struct ButtonFixture {
  explicit ButtonFixture(const std::vector<std::pair<std::string, Bytes>>& entries)
      : drive(screen.machine), library(screen.machine), pointer(screen.display) {
    tools::LibraryWriter writer;
    for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
    writer.Write(drive.dir() / "KLT.LIB");
    library.InitLibrary();
    EXPECT_TRUE(library.OpenLibrary("KLT.LIB"));
    // Gives the whole screen one known colour, so a pixel that no longer reads 7 has been drawn
    // on.
    screen.FillVram(7);
  }
  ImageButton Load(const char* n1, const char* n2, uint16_t x, uint16_t y, uint8_t key) {
    ImageButton b;
    LoadButton(library, screen.machine.dos(), common::CountedString<12>(n1), common::CountedString<12>(n2), x, y,
               key, b);
    return b;
  }
  // Plants the colour found under the pointer instead of moving it there, which lets a test vary
  // the box check and the colour check separately.
  bool Hit(uint16_t x, uint16_t y, const ImageButton& b, uint8_t under) {
    pointer.PointerSaveUnder[0] = under;
    return ButtonHit(screen.machine.dos(), pointer, x, y, b);
  }

  // Must stay the first member: the others are constructed from its machine or display, and
  // members are initialised in declaration order.
  Screen screen;
  ScratchDrive drive;
  common::Library library;
  Pointer pointer;
};

TEST(ImageButton, LoadReadsBothPicturesWholeIntoTheHeap) {
  ButtonFixture f({{"KI0.GFX", Gfx(40, 20, 1)}, {"KI1.GFX", Gfx(40, 20, 100)}});
  // Taken after the fixture is built, so what the library itself holds on the heap does not count.
  const uint32_t free_before = f.screen.machine.dos().MemAvail();
  ImageButton b = f.Load("KI0.GFX", "KI1.GFX", 326, 529, 52);
  EXPECT_EQ(b.size1, 804);
  EXPECT_EQ(b.size2, 804);
  EXPECT_EQ(b.keyColour, 52);
  EXPECT_EQ(b.x, 326);
  EXPECT_EQ(b.y, 529);
  std::span<uint8_t> image2 = f.screen.machine.dos().Bytes(b.image2);
  EXPECT_EQ(Bytes(image2.begin(), image2.end()), Gfx(40, 20, 100));
  FreeButton(f.screen.machine.dos(), b);
  EXPECT_EQ(f.screen.machine.dos().MemAvail(), free_before);
  FreeButton(f.screen.machine.dos(), b);  // a second time: nothing left to give back
  EXPECT_EQ(f.screen.machine.dos().MemAvail(), free_before);
}

TEST(ImageButton, DrawButtonStates) {
  struct Case {
    uint8_t state;
    uint8_t base;  // of the picture drawn
  };
  const Case cases[] = {{1, 10}, {2, 100}, {3, 10}, {0, 10}, {255, 10}};
  for (const Case& c : cases) {
    ButtonFixture f({{"A0.GFX", Gfx(3, 2, 10)}, {"A1.GFX", Gfx(3, 2, 100)}});
    ImageButton b = f.Load("A0.GFX", "A1.GFX", 730, 81, 52);  // across a bank boundary
    DrawButton(f.screen.display, c.state, b);
    for (uint32_t r = 0; r < 2; ++r)
      for (uint32_t col = 0; col < 3; ++col) {
        // For example, state 2 gives 100 + 2 + 1 = 103 at column 2 of row 1.
        const uint8_t expected = r == 0 && col == 0 ? 52 : uint8_t(c.base + col + r);  // key drawn too
        EXPECT_EQ(f.screen.Vram(730 + col, 81 + r), expected) << "state " << int(c.state);
      }
    // Column 733 is the first one right of the three drawn, 730 to 732.
    EXPECT_EQ(f.screen.Vram(733, 81), 7);
  }
}

TEST(ImageButton, TheHitBoxReachesOneBeyondThePicture) {
  ButtonFixture f({{"RADIO0.GFX", Gfx(40, 20, 1)}, {"RADIO1.GFX", Gfx(40, 20, 2)}});
  ImageButton b = f.Load("RADIO0.GFX", "RADIO1.GFX", 326, 529, 52);
  struct Case {
    uint16_t x, y;
    bool hit;
  };
  // The far corner that still hits is 326 + 40 = 366 and 529 + 20 = 549, although the picture's
  // own last pixel is at 365, 548.
  const Case cases[] = {{326, 529, true},  {366, 549, true},  {346, 540, true},
                        {367, 549, false}, {326, 550, false}, {325, 529, false},
                        {326, 528, false}, {0, 0, false}};
  // Colour 9 is not the key colour 52, so only the box decides.
  for (const Case& c : cases) EXPECT_EQ(f.Hit(c.x, c.y, b, 9), c.hit) << c.x << ", " << c.y;
}

TEST(ImageButton, TheKeyColourUnderThePointerIsNoHit) {
  ButtonFixture f({{"RADIO0.GFX", Gfx(40, 20, 1)}, {"RADIO1.GFX", Gfx(40, 20, 2)}});
  ImageButton b = f.Load("RADIO0.GFX", "RADIO1.GFX", 326, 529, 52);
  EXPECT_FALSE(f.Hit(330, 530, b, 52));
  EXPECT_TRUE(f.Hit(330, 530, b, 51));
  EXPECT_TRUE(f.Hit(330, 530, b, 0));
  // Through the real pointer: shown over a key-coloured pixel of the drawn button.
  DrawButton(f.screen.display, 1, b);
  platform::Registers r;
  r.ax = 0;
  f.screen.machine.Int(0x33, r);
  // The mouse driver keeps the cursor within its ranges, so they have to cover 326, 529 before
  // function 4 moves it there.
  f.pointer.SetMouseColumns(0, 780);
  f.pointer.SetMouseRows(0, 590);
  r = {};
  r.ax = 4;
  r.cx = 326;
  r.dx = 529;
  f.screen.machine.Int(0x33, r);
  f.pointer.ShowPointer();
  // The hot spot is on the picture's pixel (0, 0), to which Gfx gave the key colour 52.
  EXPECT_FALSE(ButtonHit(f.screen.machine.dos(), f.pointer, 326, 529, b));
  f.pointer.HidePointer();
}

TEST(ImageButton, PicturesTheLibraryCannotGiveAreMissing) {
  Bytes short_by_one = Gfx(10, 10, 1);
  short_by_one.pop_back();
  Bytes with_extra = Gfx(10, 10, 1);
  with_extra.push_back(0xEE);
  struct Case {
    const char* what;
    Bytes entry;  // stored as "P0.GFX"; absent when `present` is false
    bool present, loaded;
  };
  // The 256 x 256 picture takes 65540 bytes, over the limit. The 0 x 0 one is just its header, 4
  // bytes, which meets 0 x 0 + 4 and leaves size1 at 4 rather than 0.
  const Case cases[] = {
      {"not in the library", {}, false, false},
      {"an empty entry", {}, true, false},
      {"shorter than its header", {10, 0, 10}, true, false},
      {"shorter than width x height + 4", short_by_one, true, false},
      {"larger than 65535 bytes", Gfx(256, 256, 1), true, false},
      {"exactly width x height + 4", Gfx(10, 10, 1), true, true},
      {"with bytes to spare", with_extra, true, true},
      {"a picture of 0 x 0", Gfx(0, 0, 1), true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, Bytes>> entries = {{"P1.GFX", Gfx(10, 10, 100)}};
    if (c.present) entries.emplace_back("P0.GFX", c.entry);
    ButtonFixture f(entries);
    const uint32_t free_before = f.screen.machine.dos().MemAvail();
    ImageButton b = f.Load("P0.GFX", "P1.GFX", 50, 50, 52);
    EXPECT_EQ(!b.image1.IsNull(), c.loaded) << c.what;
    EXPECT_EQ(b.size1 != 0, c.loaded) << c.what;
    EXPECT_FALSE(b.image2.IsNull()) << c.what;
    if (!c.loaded) {
      DrawButton(f.screen.display, 1, b);
      // ASSERT stops at the first wrong pixel instead of reporting every one on the screen.
      for (uint8_t v : f.screen.machine.vga().vram()) ASSERT_EQ(v, 7) << c.what;
      // The point is the button's corner and 9 is not the key colour, so the missing picture alone
      // makes this a miss.
      EXPECT_FALSE(f.Hit(50, 50, b, 9)) << c.what;
      DrawButton(f.screen.display, 2, b);  // the other half still draws
      // Pixel (1, 0) is 100 + 1 = 101; the corner itself would show the key colour.
      EXPECT_EQ(f.screen.Vram(51, 50), 101) << c.what;
    }
    FreeButton(f.screen.machine.dos(), b);
    // Also covers a rejected picture: the 103-byte entry gets its block before the size check
    // fails, and LoadPicture must free it, since the button never learns of it.
    EXPECT_EQ(f.screen.machine.dos().MemAvail(), free_before) << c.what;
  }
}

}  // namespace
}  // namespace reader
