// End-to-end runs of the real klt93, headless, on the fixture magazine and the demo magazine:
// what its scripts capture (VRAM, DAC, the recorded sound) and how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "klt93_run.h"
#include "platform/devices/audio_sink.h"
#include "platform/dos/temp_folder_test_support.h"
#include "reader/shell/magazine_test_support.h"

namespace {

namespace t = reader::testing;
using e2e::ReadBytes;
using e2e::RunKlt93;

constexpr double kRate = platform::AudioSink::kRateHz;

// A folder holding the fixture magazine.
struct Folder {
  explicit Folder(const t::Magazine& magazine = t::Magazine::Full(),
                  t::Bytes config = t::Config(common::sound_device::kCovoxLpt1, 0x378)) {
    dir.Write("KLT.LIB", magazine.Library());
    dir.Write("KLT.CFG", config);
  }
  std::vector<uint8_t> Read(const char* name) const { return ReadBytes(dir / name); }
  platform::TempFolder dir;
};

// Main button n (1..6) of the fixture shows state 1 (colours 60, 62, 64, 66) or 2 (one more).
bool ButtonShows(t::Vram v, int n, int state) {
  static constexpr uint16_t kX[] = {32, 118, 216, 326, 326, 326};
  static constexpr uint16_t kY[] = {544, 544, 544, 529, 549, 569};
  static constexpr uint8_t kColour[] = {60, 62, 64, 66, 66, 66};
  const uint16_t x = kX[n - 1], y = kY[n - 1];
  return t::Filled(v, x + 20u, y, x + 40u, y + 20u, uint8_t(kColour[n - 1] + (state == 2)));
}

// The first sample that is not the sink's silence, as an index.
size_t FirstSound(const std::vector<uint8_t>& wav) {
  for (size_t i = 0; i < wav.size(); ++i)
    if (wav[i] != platform::AudioSink::kSilence) return i;
  return wav.size();
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& wav, double from_s, double to_s) {
  const size_t a = std::min(wav.size(), size_t(from_s * kRate));
  const size_t b = std::min(wav.size(), size_t(to_s * kRate));
  return std::vector<uint8_t>(wav.begin() + long(a), wav.begin() + long(b));
}

TEST(Klt93, FadesInFromBlackThenShowsTheMenuAndPlaysTuneOne) {
  Folder f;
  auto run = RunKlt93(f.dir.path(), R"(
wait 5
dump-palette fade.pal
dump-vram fade.vram
wait 1500
move 700 200
dump-palette menu.pal
dump-vram menu.vram
)");
  EXPECT_EQ(run.code, 125) << run.err;
  EXPECT_EQ(run.err, "script ended\n");

  // 5 ms in: the screen is built, the palette black.
  const auto fade_pal = f.Read("fade.pal");
  ASSERT_EQ(fade_pal.size(), 768u);
  EXPECT_TRUE(std::all_of(fade_pal.begin(), fade_pal.end(), [](uint8_t v) { return v == 0; }));
  const auto fade = f.Read("fade.vram");
  ASSERT_EQ(fade.size(), size_t(1) << 20);
  for (int n = 1; n <= 6; ++n) EXPECT_TRUE(ButtonShows(fade, n, 1)) << "button " << n;
  EXPECT_TRUE(t::ShowsBackground(fade, 0, 0, 800, 529));  // neither title nor menu yet

  // After the fade: the picture's palette, the menu, music 1 pressed.
  const auto menu_pal = f.Read("menu.pal");
  ASSERT_EQ(menu_pal.size(), 768u);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(menu_pal[size_t(3 * i + c)], t::BackgroundRgb(i)[size_t(c)] / 4) << "entry " << i;
  const auto menu = f.Read("menu.vram");
  ASSERT_EQ(menu.size(), size_t(1) << 20);
  EXPECT_EQ(t::TitleText(t::Vram(menu), 13), "Test Magazine");
  EXPECT_EQ(t::MenuText(t::Vram(menu), 1, 1), "First article");
  EXPECT_EQ(t::MenuText(t::Vram(menu), 1, 31), "Pictures");
  EXPECT_TRUE(ButtonShows(menu, 4, 2));
  EXPECT_TRUE(ButtonShows(menu, 5, 1));
  EXPECT_TRUE(ButtonShows(menu, 6, 1));
  EXPECT_TRUE(t::ShowsBackground(menu, 542, 525, 779, 591));  // no panel without its word

  // Tune 1 starts once the fade is over (64 frames of 1/70 s) and sounds its two rows.
  const auto wav = e2e::WavSamples(f.dir / "music.wav");
  const size_t start = FirstSound(wav);
  EXPECT_GT(double(start) / kRate, 64 / 70.0);
  EXPECT_LT(double(start) / kRate, 1.2);
  EXPECT_EQ(t::TonePeriod(Slice(wav, double(start) / kRate + 0.05, double(start) / kRate + 0.3)),
            t::ToneCycle(1));
}

TEST(Klt93, OpensAnArticleTurnsAPageWithFeedbackShowsThePanelAndEndsOnTheExitButton) {
  Folder f;
  auto run = RunKlt93(f.dir.path(), R"(
wait 1500
click 60 51      # entry 1
move 700 200
dump-vram page1.vram
move 120 546     # next page
press left
dump-vram held.vram
release left
move 700 200
dump-vram page2.vram
click 218 546    # exit: back to the menu
move 700 200
dump-vram menu.vram
click 218 546    # exit: the end
wait 1000
dump-vram never.vram
)",
                      {"TRELBIX"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(f.dir / "never.vram"));

  const std::regex memory("Memory :  *[0-9]+");
  const auto page1 = f.Read("page1.vram");
  ASSERT_EQ(page1.size(), size_t(1) << 20);
  EXPECT_EQ(t::TitleText(t::Vram(page1), 11), "Three Pages");
  EXPECT_EQ(t::PageLine(t::Vram(page1), 1), "Page one");
  EXPECT_TRUE(std::regex_match(t::PanelLine(t::Vram(page1), 1), memory)) << t::PanelLine(t::Vram(page1), 1);
  EXPECT_EQ(t::PanelLine(t::Vram(page1), 2), "Page   :  1/ 3");
  EXPECT_EQ(t::PanelLine(t::Vram(page1), 3), "PCX    :");

  const auto held = f.Read("held.vram");
  ASSERT_EQ(held.size(), size_t(1) << 20);
  EXPECT_TRUE(ButtonShows(held, 2, 2));
  EXPECT_EQ(t::PageLine(t::Vram(held), 1), "Page one");

  const auto page2 = f.Read("page2.vram");
  ASSERT_EQ(page2.size(), size_t(1) << 20);
  EXPECT_TRUE(ButtonShows(page2, 2, 1));
  EXPECT_EQ(t::PageLine(t::Vram(page2), 1), "Page two");
  EXPECT_EQ(t::PanelLine(t::Vram(page2), 2), "Page   :  2/ 3");

  const auto menu = f.Read("menu.vram");
  ASSERT_EQ(menu.size(), size_t(1) << 20);
  EXPECT_EQ(t::MenuText(t::Vram(menu), 1, 1), "First article");
  EXPECT_TRUE(std::regex_match(t::PanelLine(t::Vram(menu), 1), memory));
  EXPECT_EQ(t::PanelLine(t::Vram(menu), 2), "");
  EXPECT_EQ(t::PanelLine(t::Vram(menu), 3), "");
}

TEST(Klt93, ARightClickOnAMusicButtonSwitchesTheTune) {
  Folder f(t::Magazine::Full(), t::Config(common::sound_device::kSoundBlaster, 0x22C));
  auto run = RunKlt93(f.dir.path(), R"(
wait 1500
click 328 551 right
move 700 200
dump-vram music2.vram
wait 500
)");
  EXPECT_EQ(run.code, 125) << run.err;
  const auto v = f.Read("music2.vram");
  ASSERT_EQ(v.size(), size_t(1) << 20);
  EXPECT_TRUE(ButtonShows(v, 4, 1));
  EXPECT_TRUE(ButtonShows(v, 5, 2));
  // The switch comes with the release, 1.55 s into the script.
  const auto wav = e2e::WavSamples(f.dir / "music.wav");
  EXPECT_EQ(t::TonePeriod(Slice(wav, 1.6, 1.9)), t::ToneCycle(2));
}

TEST(Klt93, AModuleMissingWhenTheMusicIsSwitchedEndsWithOne) {
  t::Magazine magazine = t::Magazine::Full();
  magazine.entries.erase("KLT.003");
  Folder f(magazine);
  auto run = RunKlt93(f.dir.path(), "wait 1500\nclick 328 575\nwait 500\ndump-vram never.vram\n");
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(run.err.find("Runtime error"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(f.dir / "never.vram"));
}

// The demo magazine, built by the default build into build/<dir>/magazine.
TEST(Klt93, TheDemoMagazineTour) {
  const std::filesystem::path demo = KLT_DEMO_MAGAZINE;
  if (!std::filesystem::exists(demo / "KLT.LIB")) GTEST_SKIP() << "the demo magazine is not built";
  platform::TempFolder dir;
  for (const char* name : {"KLT.LIB", "KLT.CFG"}) std::filesystem::copy_file(demo / name, dir / name);
  std::ifstream in(std::filesystem::path(KLT_SOURCE_DIR) / "tests/e2e/tour.script");
  std::stringstream tour;
  tour << in.rdbuf();
  auto run = RunKlt93(dir.path(), tour.str());
  EXPECT_EQ(run.code, 125) << run.err;
  int shots = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("tour-", 0) == 0 && e.path().extension() == ".png") {
      ++shots;
      EXPECT_GT(std::filesystem::file_size(e.path()), 1000u) << name;
    }
  }
  EXPECT_GE(shots, 8);
  // The music plays from the end of the fade on.
  const auto wav = e2e::WavSamples(dir / "music.wav");
  const size_t start = FirstSound(wav);
  EXPECT_LT(double(start) / kRate, 1.2);
  EXPECT_FALSE(t::Silent(Slice(wav, 1.5, 3.0)));
}

}  // namespace
