// Tests of the main loop: opening articles from the menu, turning pages with press feedback,
// leaving, switching and restarting the music, run whole on a fixture magazine.
#include "reader/shell/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/devices/vga.h"
#include "reader/shell/main_screen.h"
#include "reader/shell/reader_session_test_support.h"

namespace reader {
namespace {

using platform::MouseButton;
using testing::EntryY;
using testing::Filled;
using testing::ReaderSession;

// Colours of the fixture's pictures: main buttons in state 1 and 2, indicators.
constexpr uint8_t kState1[] = {60, 62, 64, 66, 66, 66};
constexpr uint8_t kState2[] = {61, 63, 65, 67, 67, 67};
constexpr uint8_t kPrev1 = 70, kPrev2 = 71, kNext1 = 72, kNext2 = 73;

// Where the tests press: near the top-left corner of a button, so that the pointer covers
// none of its right half, which the checks look at.
struct Point {
  int x, y;
};
Point On(int button) {
  const MainButtonRow& row = MainButtonTable[size_t(button - 1)];
  return {row.x + 2, row.y + 2};
}
constexpr Point kAway = {700, 200};
Point Entry(int row, int column = 1) { return {testing::ColumnX(column) + 4, EntryY(row) + 3}; }

// Main button n shows its picture of `state` (its right half, away from the pointer).
bool ButtonShows(platform::Machine& m, int n, int state) {
  const MainButtonRow& row = MainButtonTable[size_t(n - 1)];
  return Filled(m, row.x + 20u, row.y, row.x + 40u, row.y + 20u,
                state == 2 ? kState2[n - 1] : kState1[n - 1]);
}
bool IndicatorsShow(platform::Machine& m, uint8_t prev, uint8_t next) {
  return Filled(m, 15, 13, 65, 33, prev) && Filled(m, 716, 13, 766, 33, next);
}
bool ShowsMenu(platform::Machine& m) {
  return testing::MenuText(m, 1, 1) == "First article" && testing::MenuText(m, 2, 1) == "No link here" &&
         testing::MenuText(m, 4, 1) == "Two pages" && testing::MenuText(m, 1, 31) == "Pictures" &&
         testing::TitleText(m, 13) == "Test Magazine";
}

void Click(ReaderSession& s, double ms, Point p, MouseButton b = MouseButton::Left) {
  s.Click(ms, p.x, p.y, b);
}
void PressAt(ReaderSession& s, double ms, Point p, MouseButton b = MouseButton::Left) {
  s.Move(ms, p.x, p.y);
  s.Press(ms + 1, b);
}

TEST(MainLoop, PagesTurnWithPressFeedbackAndTheExitButtonLeavesTheArticleOnItsRelease) {
  ReaderSession s;
  platform::Machine& m = s.machine();
  const uint32_t heap = m.dos().MemAvail();
  auto page = [&](const char* text, uint8_t prev, uint8_t next) {
    EXPECT_EQ(testing::PageLine(m, 1), text);
    EXPECT_TRUE(IndicatorsShow(m, prev, next)) << text;
  };
  s.Move(10, kAway.x, kAway.y);
  s.At(30, [&] { EXPECT_TRUE(ShowsMenu(m)); });
  Click(s, 50, Entry(1));
  s.Move(150, kAway.x, kAway.y);
  s.At(200, [&] {
    EXPECT_EQ(testing::TitleText(m, 11), "Three Pages");
    page("Page one", kPrev1, kNext2);
    EXPECT_EQ(testing::MenuText(m, 4, 1), "");   // the entries are gone
    EXPECT_EQ(testing::MenuText(m, 1, 31), "");
    EXPECT_EQ(s.reader().article.currentPage, 1);
  });

  // Next page: pressed look while held, the page turns on the release.
  PressAt(s, 300, On(2));
  s.At(325, [&] {
    EXPECT_FALSE(s.reader().pointer.shown());
    EXPECT_TRUE(ButtonShows(m, 2, 2));
    page("Page one", kPrev1, kNext2);
  });
  s.Release(350);
  s.At(400, [&] {
    EXPECT_TRUE(ButtonShows(m, 2, 1));
    page("Page two", kPrev2, kNext2);
  });
  Click(s, 450, On(2));
  s.At(550, [&] { page("Page three", kPrev2, kNext1); });

  // On the last page "next" gives no feedback at all.
  PressAt(s, 600, On(2));
  s.At(625, [&] {
    EXPECT_TRUE(s.reader().pointer.shown());
    EXPECT_TRUE(ButtonShows(m, 2, 1));
    page("Page three", kPrev2, kNext1);
  });
  s.Release(650);

  // Previous page, the same feedback.
  PressAt(s, 700, On(1));
  s.At(725, [&] {
    EXPECT_TRUE(ButtonShows(m, 1, 2));
    page("Page three", kPrev2, kNext1);
  });
  s.Release(750);
  s.At(800, [&] {
    EXPECT_TRUE(ButtonShows(m, 1, 1));
    page("Page two", kPrev2, kNext2);
  });
  Click(s, 850, On(1));
  s.At(950, [&] { page("Page one", kPrev1, kNext2); });

  // On page 1 "previous" gives no feedback.
  PressAt(s, 1000, On(1));
  s.At(1025, [&] {
    EXPECT_TRUE(s.reader().pointer.shown());
    EXPECT_TRUE(ButtonShows(m, 1, 1));
    page("Page one", kPrev1, kNext2);
  });
  s.Release(1050);

  // Exit in an article: pressed look until the release, then the menu.
  PressAt(s, 1100, On(3));
  s.At(1125, [&] {
    EXPECT_FALSE(s.reader().pointer.shown());
    EXPECT_TRUE(ButtonShows(m, 3, 2));
    page("Page one", kPrev1, kNext2);
  });
  s.Release(1150);
  s.Move(1200, kAway.x, kAway.y);
  s.At(1250, [&] {
    EXPECT_TRUE(ButtonShows(m, 3, 1));
    EXPECT_TRUE(ShowsMenu(m));
    EXPECT_TRUE(IndicatorsShow(m, kPrev1, kNext2));  // left on the screen as last drawn
    EXPECT_FALSE(s.reader().screen.articleOpen);
  });

  // Exit on the menu: the reader ends on the press, with the button still held.
  PressAt(s, 1300, On(3));
  s.At(2000, [] { ADD_FAILURE() << "the reader did not end on the press"; });
  EXPECT_EQ(s.Run(), 0);
  EXPECT_FALSE(s.quit_sent());
  EXPECT_EQ(m.mouse().buttons(), 1);
  EXPECT_EQ(m.vga().mode(), platform::DisplayMode::Text80x25Colour);
  EXPECT_EQ(m.dos().MemAvail(), heap);
}

TEST(MainLoop, ARightPressActsLikeALeftOne) {
  ReaderSession s;
  platform::Machine& m = s.machine();
  Click(s, 50, Entry(1), MouseButton::Right);
  s.Move(150, kAway.x, kAway.y);
  s.At(200, [&] { EXPECT_EQ(testing::PageLine(m, 1), "Page one"); });
  PressAt(s, 300, On(2), MouseButton::Right);
  s.At(325, [&] { EXPECT_TRUE(ButtonShows(m, 2, 2)); });  // held: pressed look
  s.Release(350, MouseButton::Right);
  s.Move(400, kAway.x, kAway.y);
  s.At(450, [&] { EXPECT_EQ(testing::PageLine(m, 1), "Page two"); });  // one page, not more
  Click(s, 500, On(3), MouseButton::Right);
  s.Move(600, kAway.x, kAway.y);
  s.At(650, [&] { EXPECT_TRUE(ShowsMenu(m)); });  // back on the menu, and still running
  Click(s, 700, On(5), MouseButton::Right);
  s.Move(800, kAway.x, kAway.y);
  s.At(850, [&] {
    EXPECT_EQ(s.reader().MusicChoice, 2);
    EXPECT_TRUE(ButtonShows(m, 5, 2));
  });
  EXPECT_EQ(s.Run(), 0);
  EXPECT_TRUE(s.quit_sent());
}

TEST(MainLoop, MusicButtonsSwitchTheTuneOverlapsGoToTheHigherAndThePlayingOneRestarts) {
  ReaderSession s;
  platform::Machine& m = s.machine();
  auto radio = [&](int playing) {
    for (int n = 4; n <= 6; ++n) EXPECT_TRUE(ButtonShows(m, n, n == playing + 3 ? 2 : 1)) << n;
    EXPECT_EQ(int(s.reader().MusicChoice), playing);
    EXPECT_EQ(std::string(s.reader().player.song.ModuleHeader.begin(),
                          s.reader().player.song.ModuleHeader.begin() + 6),
              "TUNE " + std::to_string(playing));
  };
  s.Move(10, kAway.x, kAway.y);
  s.At(20, [&] { radio(1); });

  // The playing tune's button, held for half a second: the music stops while it is held and
  // starts again from its beginning once, on the release.
  PressAt(s, 1000, On(4));
  s.At(1200, [&] {
    EXPECT_FALSE(s.reader().player.running());
    EXPECT_TRUE(ButtonShows(m, 4, 2));
  });
  s.Release(1500);
  s.At(1550, [&] { EXPECT_TRUE(s.reader().player.running()); });

  // Row 549 lies in the boxes of music 1 and music 2: music 2 wins.
  Click(s, 2000, {328, 549});
  s.Move(2100, kAway.x, kAway.y);
  s.At(2150, [&] { radio(2); });
  // Row 569 lies in the boxes of music 2 and music 3: music 3 wins.
  Click(s, 2500, {328, 569});
  s.Move(2600, kAway.x, kAway.y);
  s.At(2650, [&] { radio(3); });
  s.At(2900, [] {});
  EXPECT_EQ(s.Run(), 0);

  EXPECT_EQ(testing::TonePeriod(s.Audio(50, 300)), testing::ToneCycle(1));
  EXPECT_TRUE(testing::Silent(s.Audio(450, 1000)));   // the tune's two rows are over
  EXPECT_TRUE(testing::Silent(s.Audio(1010, 1500)));  // stopped while the button is held
  EXPECT_EQ(testing::TonePeriod(s.Audio(1550, 1800)), testing::ToneCycle(1));  // restarted
  EXPECT_EQ(testing::TonePeriod(s.Audio(2100, 2350)), testing::ToneCycle(2));
  EXPECT_EQ(testing::TonePeriod(s.Audio(2600, 2850)), testing::ToneCycle(3));
}

TEST(MainLoop, PressesThatOpenNothingLeaveTheScreenAsItWas) {
  ReaderSession s;
  platform::Machine& m = s.machine();
  std::vector<uint8_t> before;
  auto same = [&](const char* what) {
    auto vram = m.vga().vram();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vram.begin())) << what;
  };
  s.Move(10, kAway.x, kAway.y);
  s.At(30, [&] {
    auto vram = m.vga().vram();
    before.assign(vram.begin(), vram.begin() + 800 * 602);
  });
  struct Case {
    const char* what;
    Point at;
  } cases[] = {
      {"an entry without a link", Entry(2)},
      {"an entry whose article is missing", Entry(3)},
      {"the title band", {300, 20}},
      {"an empty entry row", Entry(10)},
      {"previous page on the menu screen", On(1)},
      {"next page on the menu screen", On(2)},
  };
  double t = 100;
  for (const Case& c : cases) {
    Click(s, t, c.at);
    s.Move(t + 100, kAway.x, kAway.y);
    s.At(t + 150, [&, what = c.what] {
      same(what);
      EXPECT_FALSE(s.reader().screen.articleOpen) << what;
    });
    t += 200;
  }
  EXPECT_EQ(s.Run(), 0);
}

TEST(MainLoop, APagePictureComesAndGoesWithItsPalette) {
  ReaderSession s;
  platform::Machine& m = s.machine();
  const auto& dac = m.vga().dac();
  Click(s, 50, Entry(1, 31));
  s.Move(150, kAway.x, kAway.y);
  s.At(200, [&] {
    EXPECT_EQ(testing::PageLine(m, 1), "A picture below");
    EXPECT_TRUE(std::all_of(dac.begin(), dac.begin() + 3 * 21, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(dac[3 * 125], 255 / 4);  // picture entry 0 in slot 125
    EXPECT_EQ(testing::Pixel(m, 136, 300), 1 + 125);
    EXPECT_EQ(testing::Pixel(m, 136 + 319, 300 + 199), 1 + (319 + 199) % 100 + 125);
    EXPECT_EQ(testing::Pixel(m, 135, 300), testing::Background(135, 300));
    EXPECT_TRUE(IndicatorsShow(m, kPrev1, kNext1));  // one page: neither way
  });
  Click(s, 250, On(3));
  s.Move(350, kAway.x, kAway.y);
  s.At(400, [&] {
    EXPECT_TRUE(ShowsMenu(m));
    EXPECT_TRUE(testing::ShowsBackground(m, 136, 300, 456, 500));
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(dac[size_t(3 * i)], testing::BackgroundRgb(i)[0] / 4) << "entry " << i;
  });
  EXPECT_EQ(s.Run(), 0);
}

TEST(MainLoop, AModuleMissingWhenTheMusicIsSwitchedEndsWithOneInTextMode) {
  ReaderSession::Options o;
  o.magazine.entries.erase("KLT.002");
  ReaderSession s(std::move(o));
  platform::Machine& m = s.machine();
  Click(s, 50, On(5));
  EXPECT_EQ(s.Run(), 1);
  EXPECT_FALSE(s.quit_sent());
  EXPECT_EQ(m.vga().mode(), platform::DisplayMode::Text80x25Colour);
  EXPECT_EQ(m.mouse().event_mask(), 0);
  EXPECT_FALSE(s.reader().pointer.shown());
  EXPECT_FALSE(s.reader().player.running());
}

}  // namespace
}  // namespace reader
