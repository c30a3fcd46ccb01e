// End-to-end runs of the real klt93, headless, on the fixture magazine and the demo magazine:
// what its scripts capture (VRAM, DAC, the recorded sound) and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "demo_truth.h"
#include "hosts/captures/frame.h"
#include "hosts/captures/png.h"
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
struct DemoTour {
  std::filesystem::path demo = KLT_DEMO_MAGAZINE;
  std::filesystem::path sources = std::filesystem::path(KLT_SOURCE_DIR) / "content/demo";
  platform::TempFolder dir;
  e2e::Klt93Result run;
  bool built() const { return std::filesystem::exists(demo / "KLT.LIB"); }
  void Run() {
    for (const char* name : {"KLT.LIB", "KLT.CFG"}) std::filesystem::copy_file(demo / name, dir / name);
    std::ifstream in(std::filesystem::path(KLT_SOURCE_DIR) / "tests/e2e/tour.script");
    std::stringstream tour;
    tour << in.rdbuf();
    run = RunKlt93(dir.path(), tour.str());
  }
  hosts::IndexedImage Shot(const std::string& name) const {
    return hosts::ReadPngIndexed((dir / name).string());
  }
  // The BDF source of a font entry, as the manifest names it.
  e2e::BdfFont Font(const std::string& entry) const {
    std::ifstream in(sources / "magazine.txt");
    std::string kind, name, file;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      if (words >> kind >> name >> file && kind == "font" && name == entry) return e2e::ReadBdf(sources / file);
    }
    return {};
  }
};

TEST(Klt93, TheDemoMagazineTour) {
  DemoTour t;
  if (!t.built()) GTEST_SKIP() << "the demo magazine is not built";
  t.Run();
  EXPECT_EQ(t.run.code, 125) << t.run.err;
  int shots = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("tour-", 0) == 0 && e.path().extension() == ".png") {
      ++shots;
      EXPECT_GT(std::filesystem::file_size(e.path()), 1000u) << name;
    }
  }
  EXPECT_GE(shots, 8);
  // The music plays from the end of the fade on.
  const auto wav = e2e::WavSamples(t.dir / "music.wav");
  const size_t start = FirstSound(wav);
  EXPECT_LT(double(start) / kRate, 1.2);
  EXPECT_FALSE(t::Silent(Slice(wav, 1.5, 3.0)));
}

// The first tune keeps the score's time: its first pattern repeats its first eight rows
// later on, and the recording repeats there too, sample for sample, when rows come every
// speed x 312 timer interrupts (one recorded sample each) from the first sound on; one
// sample off, or where the score's rows differ, the sound differs.
TEST(Klt93, TheDemoTourMusicKeepsTheScoresRows) {
  DemoTour t;
  if (!t.built()) GTEST_SKIP() << "the demo magazine is not built";
  t.Run();
  ASSERT_EQ(t.run.code, 125) << t.run.err;
  std::ifstream in(t.sources / "music/kilato.score");
  int speed = 0;
  std::string first_pattern, pattern;
  std::vector<std::string> rows;  // the cells of the first pattern's rows, as written
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "speed") words >> speed;
    if (word == "order") words >> first_pattern;
    if (word == "pattern") words >> pattern;
    const size_t bar = line.find('|');
    if (!pattern.empty() && pattern == first_pattern && bar != std::string::npos)
      rows.push_back(line.substr(bar));
  }
  ASSERT_GT(speed, 0);
  constexpr size_t kSpan = 8;
  auto same_rows = [&](size_t a, size_t b) {
    return b + kSpan <= rows.size() && std::equal(rows.begin() + long(a), rows.begin() + long(a + kSpan),
                                                  rows.begin() + long(b));
  };
  size_t repeat = 1, other = kSpan;
  while (repeat < rows.size() && !same_rows(0, repeat)) ++repeat;
  while (other < rows.size() && same_rows(0, other)) other += kSpan;
  ASSERT_LT(repeat + kSpan, rows.size()) << "the first rows come again";
  ASSERT_LT(other + kSpan, rows.size());

  const auto wav = e2e::WavSamples(t.dir / "music.wav");
  const size_t first = FirstSound(wav), row = size_t(speed) * 312, span = kSpan * row;
  ASSERT_LT(first + (std::max(repeat, other) + kSpan) * row + 2, wav.size());
  auto differing = [&](size_t at) {
    size_t n = 0;
    for (size_t i = 0; i < span; ++i) n += wav[first + i] != wav[at + i];
    return double(n) / double(span);
  };
  const size_t again = first + repeat * row;
  EXPECT_LT(differing(again), 0.01) << "rows " << repeat << ".. repeat rows 0..";
  EXPECT_GT(differing(again - 1), 0.05);
  EXPECT_GT(differing(again + 1), 0.05);
  EXPECT_GT(differing(first + other * row), 0.5) << "rows " << other << ".. differ from rows 0..";
}

// The menu screen spells the menu source's title and every line of it, in the glyphs of the
// fonts' BDF sources: the title in its cleared band (colours 0 and 23 only), the entries as
// the 23 that text adds to the picture under it (the fade's screenshot, taken before any
// text, gives the picture), left column lines left of right column ones, each column top down.
TEST(Klt93, TheDemoTourMenuShowsTheMenuSourcesTexts) {
  DemoTour t;
  if (!t.built()) GTEST_SKIP() << "the demo magazine is not built";
  t.Run();
  ASSERT_EQ(t.run.code, 125) << t.run.err;
  const hosts::IndexedImage before = t.Shot("tour-01-fade.png"), menu = t.Shot("tour-02-menu.png");
  ASSERT_EQ(menu.indices.size(), 800u * 600u);
  ASSERT_EQ(before.indices.size(), 800u * 600u);
  const e2e::BdfFont system = t.Font("SYSTEM.FNT"), big = t.Font("BIG.FNT");
  ASSERT_GT(system.size(), 100u);
  ASSERT_GT(big.size(), 100u);
  const e2e::MenuSource source = e2e::ReadMenuSource(t.sources / "menu.txt");
  ASSERT_FALSE(source.title.empty());
  ASSERT_GE(source.lines.size(), 10u);

  e2e::InkMask title, entries;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const size_t i = size_t(y) * 800 + size_t(x);
      if (y >= 15 && y < 47 && x >= 100 && x < 600) {
        ASSERT_TRUE(menu.indices[i] == 0 || menu.indices[i] == 23) << x << "," << y;
        title.ink[i] = menu.indices[i] == 23;
      } else if (y >= 47) {
        entries.ink[i] = uint8_t(menu.indices[i] - before.indices[i]) == 23;
      }
    }
  }
  const auto placed = e2e::FindText(title, big, e2e::Utf32(source.title), 100, 15, 600, 47);
  EXPECT_TRUE(placed.has_value()) << "title '" << source.title << "'";
  // Every line of a column starts in the same cell; the right column 30 cells further.
  int last_y[2] = {0, 0};
  std::optional<e2e::TextPlace> left;
  for (const e2e::MenuLine& line : source.lines) {
    const auto at = e2e::FindText(entries, system, e2e::Utf32(line.text), 0, 47, 800, 600);
    ASSERT_TRUE(at.has_value()) << "menu line '" << line.text << "'";
    if (!left) left = at;
    EXPECT_EQ(at->pitch, left->pitch) << line.text;
    EXPECT_EQ(at->x, left->x + 30 * line.column * left->pitch) << line.text;
    EXPECT_GT(at->baseline, last_y[line.column]) << line.text;
    last_y[line.column] = at->baseline;
  }
}

// The first article's page shows its title and, in its picture's rectangle, the source PNG
// itself: every pixel's colour is the source's, as the 6-bit DAC holds it.
TEST(Klt93, TheDemoTourArticleShowsItsTitleAndItsPictureAsTheSourcePng) {
  DemoTour t;
  if (!t.built()) GTEST_SKIP() << "the demo magazine is not built";
  t.Run();
  ASSERT_EQ(t.run.code, 125) << t.run.err;
  const hosts::IndexedImage page = t.Shot("tour-03-article.png");
  ASSERT_EQ(page.indices.size(), 800u * 600u);
  e2e::InkMask title;
  for (int y = 15; y < 47; ++y)
    for (int x = 100; x < 700; ++x) title.ink[size_t(y) * 800 + size_t(x)] = page.indices[size_t(y) * 800 + size_t(x)] == 23;
  std::ifstream article(t.sources / "articles/koszonto.txt");
  std::string first, second;
  std::getline(article, first);
  std::getline(article, second);
  ASSERT_EQ(first.rfind("@title ", 0), 0u);
  EXPECT_TRUE(e2e::FindText(title, t.Font("BIG.FNT"), e2e::Utf32(first.substr(7)), 100, 15, 700, 47))
      << first;

  ASSERT_EQ(second.rfind("@picture TOWER.PCX", 0), 0u) << second;
  const hosts::RgbImage source = hosts::ReadPngRgb((t.sources / "pictures/tower.png").string());
  ASSERT_EQ(source.width, 320);
  ASSERT_EQ(source.height, 200);
  auto shown = [&](int x, int y, int c) {
    return hosts::Dac6To8(uint8_t(page.palette[size_t(page.indices[size_t(y) * 800 + size_t(x)]) * 3 + size_t(c)] >> 2));
  };
  auto expected = [&](int x, int y, int c) {
    return hosts::Dac6To8(uint8_t(source.rgb[(size_t(y) * 320 + size_t(x)) * 3 + size_t(c)] >> 2));
  };
  auto matches = [&](int left, int top, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          if (shown(left + x, top + y, c) != expected(x, y, c)) return false;
    return true;
  };
  int found = 0;
  for (int top = 0; top + 200 <= 600; ++top)
    for (int left = 0; left + 320 <= 800; ++left)
      if (matches(left, top, 8, 8) && matches(left, top, 320, 200)) ++found;
  EXPECT_EQ(found, 1) << "the picture's rectangle shows the source PNG exactly once";
}

}  // namespace
