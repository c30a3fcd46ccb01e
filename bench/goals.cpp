// The speed figures of the port, each against its floor or peer in the same run: rounds of
// the two in turn, the median of the rounds' ratios printed as a table. scripts/bench runs
// it (and times the headless tour as a whole process).
//
//   music      the whole emulated music path (timer, interrupt controller, vector, handler,
//              sound device, audio sink) against a module library rendering the same
//              module at 15 909 Hz, mono, without interpolation: music seconds per CPU
//              second of each, ours over theirs
//   pcx        a full-screen PCX decode against memcpy of its 480 000 bytes (and, for
//              information, one of a picture with longer runs)
//   page       a page turn with a picture (shown and hidden) against memcpy of the pixels
//              it writes
//   frame      the frame after a pointer move (changed rows) against a full frame
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/library.h"
#include "hosts/captures/frame.h"
#include "platform/devices/audio_sink.h"
#include "platform/host_io.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/documents/article.h"
#include "reader/graphics/display.h"
#include "reader/graphics/pcx.h"
#include "reader/graphics/pointer.h"
#include "reader/graphics/screen_pcx_test_support.h"
#include "reader/music/bench_module_test_support.h"
#include "reader/music/music_player.h"
#include "reader/text/scene_test_support.h"
#include "tools/lib/module_fixtures.h"

#ifdef KLT_HAVE_LIBXMP
#include "reader/music/xmp_peer_test_support.h"
#endif

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Rounds of `ours` and `theirs` in turn, each repeated until it took at least `min_s`; the
// median seconds per repetition of each and of their ratio (ours / theirs).
struct Pair {
  double ours_s, theirs_s, ratio;
};
Pair Measure(int rounds, double min_s, const std::function<void()>& ours,
             const std::function<void()>& theirs) {
  auto timed = [min_s](const std::function<void()>& f) {
    int n = 0;
    double t0 = CpuSeconds(), t = t0;
    do {
      f();
      ++n;
      t = CpuSeconds();
    } while (t - t0 < min_s);
    return (t - t0) / n;
  };
  ours();
  theirs();  // warm-up
  std::vector<double> a, b, r;
  for (int i = 0; i < rounds; ++i) {
    a.push_back(timed(ours));
    b.push_back(timed(theirs));
    r.push_back(a.back() / b.back());
  }
  return {Median(a), Median(b), Median(r)};
}

// --- Music.

using reader::testing::BenchModule;

#ifdef KLT_HAVE_LIBXMP
using reader::testing::XmpMusic;
#endif

// --- Pictures and pages.


// Counts the bytes written through the graphics window, one by one, passing them on.
class CountingWindow : public platform::MemoryWindow {
 public:
  explicit CountingWindow(platform::Vga& vga) : vga_(vga) {}
  uint8_t WindowRead(uint16_t offset) override { return vga_.WindowRead(offset); }
  void WindowWrite(uint16_t offset, uint8_t value) override {
    ++writes;
    vga_.WindowWrite(offset, value);
  }
  uint64_t writes = 0;

 private:
  platform::Vga& vga_;
};

struct Copy {
  std::vector<uint8_t> from, to;
  explicit Copy(size_t bytes) : from(bytes, 1), to(bytes) {}
  void operator()() {
    std::memcpy(to.data(), from.data(), from.size());
    asm volatile("" : : "r"(to.data()) : "memory");
  }
};

void Row(const char* figure, const char* ours, const char* theirs, const Pair& p, const char* goal) {
  std::printf("| %-34s | %-16s %10.1f us | %-16s %10.1f us | %8.3fx | %-8s |\n", figure, ours,
              p.ours_s * 1e6, theirs, p.theirs_s * 1e6, p.ratio, goal);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  std::string only;  // --only music|pcx|page|frame: that figure alone (for a profiler)
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--mixing") == 0 && i + 1 < argc) {  // scalar|avx2: a slower path
      const std::string path = argv[++i];
      reader::MusicPlayer::LimitMixing(path == "scalar" ? reader::MusicPlayer::MixingPath::kScalar
                                       : path == "avx2" ? reader::MusicPlayer::MixingPath::kAvx2
                                                        : reader::MusicPlayer::MixingPath::kAvx512);
    }
  }
  auto want = [&only](const char* figure) { return only.empty() || only == figure; };
  std::printf("| %-34s | %-29s | %-29s | %-9s | %-8s |\n", "figure (medians of rounds)", "ours",
              "floor or peer", "ratio", "goal");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(31, '-').c_str(),
              std::string(31, '-').c_str(), std::string(11, '-').c_str(), std::string(10, '-').c_str());

#ifdef KLT_HAVE_LIBXMP
  if (want("music")) {
    XmpMusic xmp;
    for (uint16_t port : {uint16_t(0x378), reader::MusicPlayer::kDspWritePort}) {
      reader::testing::MachineMusic music(port, BenchModule());
      if (!xmp.ok) break;
      Pair p = Measure(rounds, 0.05, [&] { volatile size_t n = music.OneSecond(); (void)n; }, [&] { xmp.OneSecond(); });
      // Music seconds per CPU second: ours over theirs is theirs' time over ours.
      Pair speed{p.ours_s, p.theirs_s, 1 / p.ratio};
      Row(port == 0x378 ? "music path vs libxmp, Covox, 1 s" : "music path vs libxmp, SB, 1 s",
          "machine", "libxmp", speed, ">= 3x");
    }
  }
#else
  std::printf("| music path vs libxmp: libxmp not found at build time |\n");
#endif

  if (want("pcx")) {
    reader::testing::ScreenPcxDecode pcx;
    Copy copy(800 * 600);
    Pair p = Measure(rounds, 0.02, [&] { pcx.Decode(); }, copy);
    Row("full-screen PCX decode vs memcpy", "decode", "memcpy 480000", p, "<= 10x");
    // Not a goal: a picture with flat stretches longer than eight pixels, as drawn ones have.
    reader::testing::ScreenPcxDecode title(reader::testing::TitleScreenPcx());
    p = Measure(rounds, 0.02, [&] { title.Decode(); }, copy);
    Row("title-screen PCX decode vs memcpy", "decode", "memcpy 480000", p, "-");
  }

  if (want("page")) {
    using reader::fixture::TestScene;
    TestScene scene;
    tools::ArticlePageDescription page{std::nullopt, std::vector<std::string>(25, std::string(60, 'x'))};
    page.picture = tools::PagePictureDescription{100, 360, 1, "PIC.PCX"};
    scene.OpenLibrary({{"SYSTEM.FNT", tools::BuildFontRecord(reader::fixture::SolidFont(8, 12))},
                       {"A.ART", tools::BuildArticleFile({"Cikk", {page}, {}})},
                       {"PIC.PCX", reader::fixture::MakePcx(
                                       320, 200, [](int c, int r) { return (c + r) % 100; },
                                       [](int i) { return std::array<int, 3>{i, i, i}; })}});
    reader::FontHandle font = scene.Font("SYSTEM.FNT");
    reader::ArticleDocument article;
    reader::LoadArticle(scene.library, scene.dos(), "A.ART", font, font, article);
    reader::PcxLoader pcx(scene.display, scene.library);
    auto turn = [&] {
      reader::ShowPage(scene.display, pcx, article);
      reader::HidePage(scene.display, article);
    };
    CountingWindow counter(scene.machine.vga());
    scene.machine.memory().MapWindow(&counter);
    turn();
    scene.machine.memory().MapWindow(&scene.machine.vga());
    Copy copy(counter.writes);
    char floor[32];
    std::snprintf(floor, sizeof floor, "memcpy %llu", static_cast<unsigned long long>(counter.writes));
    Pair p = Measure(rounds, 0.02, turn, copy);
    Row("page turn with picture vs memcpy", "show + hide", floor, p, "<= 20x");
  }

  if (want("frame")) {
    platform::Machine machine;
    uint8_t bankFactor = 1;
    reader::Display display(machine, bankFactor);
    display.SetVesaMode();
    for (uint16_t y = 0; y < 600; ++y)
      for (uint16_t x = 0; x < 800; x = uint16_t(x + 100)) display.FillRow(x, y, 100, uint8_t(x / 100 + y));
    reader::Pointer pointer(display);
    hosts::GraphicsFrame frame;
    std::vector<uint32_t> full(size_t(hosts::kScreenWidth) * hosts::kScreenHeight);
    frame.Update(platform::HostIo(machine));
    uint16_t x = 100, y = 100;
    pointer.DrawPointer(x, y, 15);
    Pair p = Measure(rounds, 0.02, [&] {
      pointer.ErasePointer();
      x = uint16_t(100 + (x + 7) % 600);
      y = uint16_t(50 + (y + 5) % 500);
      pointer.DrawPointer(x, y, 15);
      frame.Update(platform::HostIo(machine));
    }, [&] { hosts::RenderGraphics(machine.vga().vram(), hosts::DacToXrgb(machine.vga().dac()), full); });
    Row("frame after a pointer move vs full", "changed rows", "full frame", p, "<= 0.1x");
  }
  return 0;
}
