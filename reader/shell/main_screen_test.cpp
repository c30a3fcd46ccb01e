// Tests of the main screen's set-up and shutdown, run whole on a fixture magazine.
#include "reader/shell/main_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/devices/vga.h"
#include "reader/documents/title.h"
#include "reader/shell/info_panel.h"
#include "reader/shell/reader_session_test_support.h"

namespace reader {
namespace {

using testing::Filled;
using testing::Magazine;
using testing::ReaderSession;
using testing::ShowsBackground;

// A Sound Blaster at base 220h takes DSP data at base + 0Ch, which is this port. Its reset port is
// base + 6, the 226h that the tests look for among the recorded writes.
constexpr uint16_t kSoundBlaster = 0x22C;

// The colour of each main button's state-1 and state-2 picture in the fixture.
constexpr uint8_t kState1[] = {60, 62, 64, 66, 66, 66};
// Indexed by button number - 1. The last three are equal because the music buttons share the RADIO
// pictures, so colour alone cannot tell one music button from another; the position checked does.
constexpr uint8_t kState2[] = {61, 63, 65, 67, 67, 67};

// True when main button n (1..6) shows its picture of `state`.
bool ButtonShows(platform::Machine& m, int n, int state) {
  const MainButtonRow& row = MainButtonTable[size_t(n - 1)];
  // The music buttons stand 20 rows apart (529, 549, 569), so a box 20 rows high ends where the
  // next button begins. A taller box would take in rows of a neighbour that may be in the other
  // state.
  return Filled(m, row.x, row.y, row.x + 40u, row.y + 20u,
                state == 2 ? kState2[n - 1] : kState1[n - 1]);
}

bool InTextMode(platform::Machine& m) {
  return m.vga().mode() == platform::DisplayMode::Text80x25Colour;
}

// Set-up writes the pictures to video memory while the palette is all zero, so the test looks at
// the two apart: pixels and DAC at the first retrace wait, then the same screen after the fade.
TEST(MainScreen, StaysBlackUntilTheFadeThenShowsBackgroundAndButtonsTogether) {
  ReaderSession s;
  platform::Machine& m = s.machine();
  int retraces = 0;
  s.OnRetrace([&] {
    // The old value is tested, so only the first call goes on to the checks; later calls just add
    // to the count.
    if (retraces++ > 0) return;
    // The first retrace wait of the fade: everything is drawn, nothing is visible yet.
    EXPECT_TRUE(std::all_of(m.vga().dac().begin(), m.vga().dac().end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(m.vga().mode(), platform::DisplayMode::Vesa800x600x256);
    for (int n = 1; n <= 6; ++n) EXPECT_TRUE(ButtonShows(m, n, 1)) << "button " << n;
    // Row 529 is the top of the highest button, music 1, so this box is the whole screen above the
    // buttons. The next one takes the strip to the right of them, as the rightmost start at x 326.
    EXPECT_TRUE(ShowsBackground(m, 0, 0, 800, 529));  // no title, no menu yet
    EXPECT_TRUE(ShowsBackground(m, 400, 529, 800, 600));
  });
  s.At(10, [&] {
    // A lower bound, since the callback counts every retrace wait up to this step, not just those
    // of the fade.
    EXPECT_GE(retraces, 64);  // one retrace a step
    // The whole palette is the picture's now, in 6-bit values.
    for (int i = 0; i < 256; ++i) {
      auto rgb = testing::BackgroundRgb(i);
      // The DAC holds three bytes an entry, and dividing by 4 brings 8-bit values to its range:
      // 255 / 4 = 63. ASSERT leaves this callback at the first wrong value, so a bad palette gives
      // one message instead of hundreds, and the checks below are then skipped.
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(m.vga().dac()[size_t(3 * i + c)], rgb[size_t(c)] / 4) << "entry " << i;
    }
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(ButtonShows(m, n, 1)) << "button " << n;
    EXPECT_TRUE(ButtonShows(m, 4, 2));  // music 1 plays
    EXPECT_TRUE(ButtonShows(m, 5, 1));
    EXPECT_TRUE(ButtonShows(m, 6, 1));
    EXPECT_TRUE(s.reader().pointer.shown());
    EXPECT_EQ(testing::MenuText(m, 1, 1), "First article");
    EXPECT_EQ(testing::MenuText(m, 4, 1), "Two pages");
    EXPECT_EQ(testing::MenuText(m, 1, 31), "Pictures");
    // The title band is cleared to colour 0 from x 100 to 600 and the title centred in it.
    const uint16_t x0 = TitleOrigin(testing::kBigW, 13);
    // The text is read from one character width right of x0; 13 is the length of "Test Magazine".
    EXPECT_EQ(testing::TextAt(m, x0 + testing::kBigW, 15, 13, testing::kBigW, testing::kBigH,
                              testing::OverBlack),
              "Test Magazine");
    EXPECT_TRUE(Filled(m, 100, 15, x0 + testing::kBigW, 47, 0));
    EXPECT_TRUE(ShowsBackground(m, 600, 15, 700, 47));
  });
  EXPECT_EQ(s.Run(), 0);
}

// StartMusic chooses by the configured port alone once sound is on. The last case pins this down:
// with the speaker's device number and port 378h, the music must still go to 378h.
TEST(MainScreen, MusicOnePlaysThroughEachDeviceWithItsButtonPressed) {
  struct Case {
    const char* what;
    uint8_t device;
    uint16_t port;
  } cases[] = {
      {"PC speaker", common::sound_device::kPcSpeaker, 0x42},
      {"Covox on LPT1", common::sound_device::kCovoxLpt1, 0x378},
      {"Covox on LPT2", common::sound_device::kCovoxLpt2, 0x278},
      {"Sound Blaster", common::sound_device::kSoundBlaster, kSoundBlaster},
      {"Covox port with the speaker's device number", common::sound_device::kPcSpeaker, 0x378},
  };
  for (const Case& c : cases) {
    ReaderSession::Options o;
    o.config = testing::Config(c.device, c.port);
    ReaderSession s(std::move(o));
    platform::Machine& m = s.machine();
    // Recording starts before Run, so that the writes made during set-up, the reset among them,
    // are in the list.
    m.ports().RecordWrites(true);
    s.At(10, [&] {
      EXPECT_TRUE(s.reader().player.running()) << c.what;
      EXPECT_EQ(s.reader().player.outputPort, c.port) << c.what;
      EXPECT_EQ(std::string(s.reader().player.song.ModuleHeader.begin(),
                            s.reader().player.song.ModuleHeader.begin() + 6),
                "TUNE 1")
          << c.what;
      EXPECT_TRUE(ButtonShows(m, 4, 2)) << c.what;
      EXPECT_TRUE(ButtonShows(m, 5, 1)) << c.what;
      EXPECT_TRUE(ButtonShows(m, 6, 1)) << c.what;
    });
    // An empty step that keeps the session going to 300 ms, so that the audio read below has been
    // played.
    s.At(300, [] {});
    EXPECT_EQ(s.Run(), 0) << c.what;
    EXPECT_EQ(testing::TonePeriod(s.Audio(50, 300)), testing::ToneCycle(1)) << c.what;

    // The Sound Blaster is reset (226h) before the first music byte, and only for port 22Ch.
    const auto& writes = m.ports().recorded();
    auto reset = std::find_if(writes.begin(), writes.end(), [](const auto& w) { return w.port == 0x226; });
    auto first_byte = std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.port == c.port; });
    EXPECT_NE(first_byte, writes.end()) << c.what;
    if (c.port == kSoundBlaster) {
      // Iterators into one list, so smaller means earlier. A reset that was never written fails
      // here too: it would be the end of the list, which is not before first_byte.
      EXPECT_LT(reset, first_byte) << c.what;
    } else {
      EXPECT_EQ(reset, writes.end()) << c.what;
    }
  }
}

TEST(MainScreen, NoSoundMeansNoMusicNoHandlersAndNoPressedMusicButton) {
  ReaderSession::Options o;
  o.config = testing::Config(common::sound_device::kNoSound, kSoundBlaster);  // port not looked at
  ReaderSession s(std::move(o));
  platform::Machine& m = s.machine();
  m.ports().RecordWrites(true);
  // Interrupt 8 is the timer and 9 the keyboard. Both are read before the run, to show that a
  // silent reader leaves them alone.
  const platform::FarPtr timer = m.vectors().Get(8), keyboard = m.vectors().Get(9);
  s.At(10, [&] {
    EXPECT_FALSE(s.reader().player.running());
    EXPECT_EQ(m.vectors().Get(8), timer);
    EXPECT_EQ(m.vectors().Get(9), keyboard);
    for (int n = 4; n <= 6; ++n) EXPECT_TRUE(ButtonShows(m, n, 1)) << "button " << n;
  });
  // The point lies in button 5, at (326, 549). PollButtons gives 5, and SelectMusic(2) returns at
  // its SoundOff test before it touches the player, the buttons or MusicChoice.
  s.Click(100, 330, 555);  // music 2: nothing happens
  // ButtonShows checks from the button's left edge, so the pointer must be off the button before
  // the next step.
  s.Move(160, 700, 200);
  s.At(200, [&] {
    EXPECT_FALSE(s.reader().player.running());
    for (int n = 4; n <= 6; ++n) EXPECT_TRUE(ButtonShows(m, n, 1)) << "button " << n;
    EXPECT_EQ(s.reader().MusicChoice, 1);
  });
  EXPECT_EQ(s.Run(), 0);
  EXPECT_TRUE(testing::Silent(s.Audio(0, 200)));
  for (const auto& w : m.ports().recorded()) {
    EXPECT_NE(w.port, 0x226);
    EXPECT_NE(w.port, kSoundBlaster);
  }
}

// The run without the panel gets the same word in lower case, so the test also holds the reader to
// the exact case; the extra word in the other run must do no harm.
TEST(MainScreen, PanelShowsItsLinesOnlyWithThePanelWord) {
  for (bool word : {true, false}) {
    ReaderSession::Options o;
    if (word) o.words = {"TRELBIX", "more"};
    else o.words = {"trelbix"};
    ReaderSession s(std::move(o));
    platform::Machine& m = s.machine();
    // Worked out anew at each step, because an open article takes memory and the line changes with
    // it.
    auto memory = [&] { return "Memory : " + FieldText(m.dos().MaxAvail(), 6); };
    auto panel_is = [&](const std::string& l1, const std::string& l2, const std::string& l3) {
      if (!word) {
        EXPECT_TRUE(ShowsBackground(m, 542, 525, 779, 591)) << "without the word";
        return;
      }
      EXPECT_EQ(testing::PanelLine(m, 1), l1);
      EXPECT_EQ(testing::PanelLine(m, 2), l2);
      EXPECT_EQ(testing::PanelLine(m, 3), l3);
      EXPECT_EQ(testing::PanelLine(m, 4), "");
      EXPECT_EQ(testing::PanelLine(m, 5), "");
    };
    s.Move(5, 700, 200);
    s.At(20, [&] { panel_is(memory(), "", ""); });
    s.Click(50, 300, testing::EntryY(1) + 3);  // entry 26: the article with a picture
    s.At(200, [&] { panel_is(memory(), "Page   :  1/ 1", "PCX    : PIC1.PCX"); });
    s.Click(300, 230, 550);  // exit
    s.At(450, [&] { panel_is(memory(), "", ""); });
    EXPECT_EQ(s.Run(), 0);
  }
}

// Built without ReaderSession, since each case leaves out or spoils one thing the start-up checks
// ask for.
TEST(MainScreen, ChecksThatFailLeaveTheTextScreenAsItWas) {
  struct Case {
    const char* what;
    const char* profile;
    bool mouse, library, config;
    size_t config_bytes;
    int code;
  } cases[] = {
      {"no VESA BIOS", "vga-novesa", true, true, true, 83, 1},
      {"no mouse driver", "vga-vesa", false, true, true, 83, 2},
      {"no library", "vga-vesa", true, false, true, 83, 3},
      {"no configuration", "vga-vesa", true, true, false, 83, 4},
      {"configuration too short", "vga-vesa", true, true, true, 82, 100},
  };
  for (const Case& c : cases) {
    platform::TempFolder folder;
    if (c.library) folder.Write("KLT.LIB", Magazine::Full().Library());
    testing::Bytes cfg = testing::Config(common::sound_device::kCovoxLpt1, 0x378);
    cfg.resize(c.config_bytes);
    if (c.config) folder.Write("KLT.CFG", cfg);
    platform::MachineProfile p = *platform::MachineProfile::Named(c.profile);
    p.mouse = c.mouse;
    platform::Machine m(p);
    m.dos().Mount('C', {folder.path()});
    auto text = m.memory().Ram(0xB8000, 4000);
    // 80 x 25 cells of two bytes make the 4000. The pattern (1, 8, 15, ...) differs from byte to
    // byte, so clearing, scrolling or printing would show.
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> before(text.begin(), text.end());
    int code = 0;
    // When nothing is thrown, code stays 0, which no case expects, so a check that lets the
    // start-up through fails the test.
    try {
      Reader reader(m);
      RunReader(reader);
    } catch (const platform::ProcessExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), text.begin())) << c.what;
    EXPECT_TRUE(InTextMode(m)) << c.what;
  }
}

// LoadModule fails in step 12, before StartPlayer and before the pointer is first shown; the
// load-failure handler set at the top of SetUpMainScreen brings text mode back.
TEST(MainScreen, AModuleMissingAtStartUpEndsWithOneInTextMode) {
  ReaderSession::Options o;
  o.magazine.entries.erase("KLT.001");
  ReaderSession s(std::move(o));
  platform::Machine& m = s.machine();
  EXPECT_EQ(s.Run(), 1);
  EXPECT_EQ(s.report(), "");
  EXPECT_TRUE(InTextMode(m));
  EXPECT_FALSE(s.reader().player.running());
  EXPECT_EQ(m.mouse().event_mask(), 0);
}

// Each case stops the reader in a different state, and ShutDown must undo just what stands there.
// Heap, vectors and event mask are compared with their values before the run or with zero.
TEST(MainScreen, ShutDownGivesEverythingBackFromAnyPoint) {
  // Where the window is closed: the last timeline step, before the close.
  struct Case {
    const char* what;
    std::function<void(ReaderSession&)> steps;
  } cases[] = {
      {"on the menu", [](ReaderSession& s) { s.Move(10, 700, 200); }},
      {"in an article with a picture",
       [](ReaderSession& s) { s.Click(10, 300, testing::EntryY(1) + 3); }},
      {"holding the next-page button (pointer hidden)",
       [](ReaderSession& s) {
         s.Click(10, 60, testing::EntryY(1) + 3);
         s.Move(200, 130, 550);
         // Never released, so the close comes while PressFeedback waits in WaitRelease. The
         // pointer is already hidden and the article still open.
         s.Press(201);
       }},
      {"holding a music button (module freed)",
       [](ReaderSession& s) {
         s.Move(10, 330, 555);
         // SelectMusic has stopped the player and freed module 1 by now and waits for the release
         // before loading module 2, so ShutDown stops and frees with nothing loaded.
         s.Press(20);
       }},
  };
  for (const Case& c : cases) {
    ReaderSession s;
    platform::Machine& m = s.machine();
    const uint32_t heap = m.dos().MemAvail();
    const platform::FarPtr timer = m.vectors().Get(8), keyboard = m.vectors().Get(9);
    c.steps(s);
    EXPECT_EQ(s.Run(), 0) << c.what;
    // Tells an end by closing the window from one by the exit button, which also returns 0.
    EXPECT_TRUE(s.quit_sent()) << c.what;
    EXPECT_TRUE(InTextMode(m)) << c.what;
    EXPECT_EQ(m.dos().MemAvail(), heap) << c.what;
    EXPECT_EQ(m.vectors().Get(8), timer) << c.what;
    EXPECT_EQ(m.vectors().Get(9), keyboard) << c.what;
    EXPECT_FALSE(s.reader().pointer.shown()) << c.what;
    EXPECT_EQ(m.mouse().event_mask(), 0) << c.what;
  }
}

TEST(MainScreen, ClosingTheWindowDuringTheFadeEndsCleanly) {
  ReaderSession s;
  platform::Machine& m = s.machine();
  const uint32_t heap = m.dos().MemAvail();
  int retraces = 0;
  s.OnRetrace([&] {
    // The fade takes at least 64 retraces, so the tenth falls inside it: buttons are loaded, but
    // fonts, menu and music are not. The test for equality throws once, so a later wait during
    // shutdown would not throw again.
    if (++retraces == 10) throw platform::QuitRequested{};
  });
  EXPECT_EQ(s.Run(), 0);
  EXPECT_TRUE(InTextMode(m));
  EXPECT_EQ(m.dos().MemAvail(), heap);
  EXPECT_FALSE(s.reader().player.running());
}

}  // namespace
}  // namespace reader
