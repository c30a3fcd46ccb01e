// klt-fuzz-seeds OUT [ENTRIES]: writes a starting corpus per harness into OUT/<harness>/,
// built from the content and module fixtures, and from the entries of an extracted
// magazine library in the folder ENTRIES when given.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "fuzz/fuzz_rig.h"
#include "tools/lib/content_fixtures.h"
#include "tools/lib/library_writer.h"
#include "tools/lib/module_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;

// Builds each seed in memory, either as a bare file image or as parts put together by JoinParts,
// and WriteSeed stores it in the folder of its harness. The fixture seeds come first and need
// nothing but OUT; a second pass matches the files in ENTRIES to harnesses by name or extension.
// Harnesses read parts by position and part 0 by byte index, so the order used here has to follow
// each harness.
Bytes ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteSeed(const fs::path& out, const std::string& harness, const std::string& name,
               const Bytes& bytes) {
  // An output stream does not create folders, so this comes first; it accepts a folder that
  // already exists. A seed of the same name is overwritten.
  fs::create_directories(out / harness);
  std::ofstream(out / harness / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Gfx(uint16_t w, uint16_t h) {
  // Both sizes are stored low byte first, so w = 300 becomes 2C 01.
  Bytes b = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
  for (int i = 0; i < w * h; ++i) b.push_back(uint8_t(i % 7 == 0 ? 0 : 40 + i % 50));
  return b;
}

Bytes Pcx(uint16_t w, uint16_t h) {
  Bytes out(128, 0);
  out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
  // The header holds the last column and row, not the size: 40 by 30 is stored as 39 and 29.
  out[8] = uint8_t(w - 1), out[9] = uint8_t((w - 1) >> 8);
  out[10] = uint8_t(h - 1), out[11] = uint8_t((h - 1) >> 8);
  out[65] = 1, out[66] = uint8_t(w), out[67] = uint8_t(w >> 8);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if ((c + r) % 5 == 0) out.push_back(0xC3);  // a run of three
      // Pixel values stay below 0xC0, since a byte with both top bits set would be read as a run
      // count.
      out.push_back(uint8_t((c * 3 + r) % 0xC0));
    }
  // This marker announces the 256-colour palette: 768 bytes, three for each colour.
  out.push_back(0x0C);
  for (int i = 0; i < 768; ++i) out.push_back(uint8_t(i * 5));
  return out;
}

tools::FontDescription Font(uint8_t w, uint8_t h) {
  tools::FontDescription f{w, h, {}};
  // Only every third number from 0 to 108 gets a glyph, so there are gaps between them.
  for (uint8_t g = 0; g < 110; g += 3) f.glyphs.push_back({g, {"#..#", ".##.", "#..#", "####"}});
  return f;
}

tools::ModuleDescription Module() {
  tools::ModuleDescription m;
  m.title = "seed";
  m.samples = {tools::SampleOf(tools::SquareWave(32, 16, 60), 0, 256),
               tools::SampleOf(tools::SineWave(64, 8, 90))};
  m.orders = {0, 1, 0};
  m.patterns.resize(2);
  m.patterns[0].Set(0, "C-2 01 F03 | E-2 02 C30 | G-2 01 000 | --- .. ...");
  m.patterns[0].Set(4, "C#3 02 037 | --- .. 401 | --- .. A02 | --- .. E01");
  // In the usual module effects B01 jumps to order 1, where D00 in row 0 breaks to the next order.
  // Playback therefore goes through orders 0, 1, 2 and then back to 1, without reaching the rows
  // after 8.
  m.patterns[0].Set(8, "--- .. 305 | D-1 01 000 | --- .. B01 | --- .. ...");
  m.patterns[1].Set(0, "A-2 01 104 | B-1 02 203 | --- .. D00 | --- .. ...");
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: klt-fuzz-seeds OUT [ENTRIES]\n");
    return 2;
  }
  const fs::path out = argv[1];
  // Laid out for the pcx harness: byte 0 picks the library, bytes 1..6 and 7..12 set up the two
  // passes, byte 13 picks the heap. Byte 1 = 7 places the first pass at x 799, y 44; byte 7 = 1
  // places the second at x 36, y 0.
  const Bytes params = {0, 7, 0, 255, 255, 0, 0, 1, 33, 0, 255, 0, 0, 2};

  WriteSeed(out, "pcx", "fixture", fuzz::JoinParts({params, Pcx(40, 30)}));
  // The 10 gives 2000 + 32 * 10 = 2320 interrupts of playback. Parameters left out read as 0,
  // which here means 400 ticks and the usual heap.
  WriteSeed(out, "music", "fixture", fuzz::JoinParts({{0, 10}, tools::BuildModule(Module())}));
  WriteSeed(out, "button", "fixture", fuzz::JoinParts({{100, 0, 50, 0, 0}, Gfx(20, 10), Gfx(7, 3)}));

  tools::MenuDescription menu{"Seed menu", {{}, {}}, {}};
  menu.pages[0].entries[1] = {"First", true, "ART.TXT"};
  menu.pages[0].entries[26] = {"Right", false, ""};
  menu.pages[1].entries[50] = {"Last", true, "OTHER.ART"};
  tools::ArticleDescription article{"Seed article", {}, {}};
  article.pages.push_back({tools::PagePictureDescription{10, 60, 1, "PIC.PCX"}, {"Hello", "world"}});
  article.pages.push_back({{}, {"Second page"}});
  const Bytes font = tools::BuildFontRecord(Font(8, 12));
  const Bytes big = tools::BuildFontRecord(Font(11, 32));
  WriteSeed(out, "documents", "fixture",
            fuzz::JoinParts({{0, 0}, tools::BuildMenuFile(menu), tools::BuildArticleFile(article),
                             font, big, Pcx(60, 40), Gfx(20, 10)}));

  tools::LibraryWriter writer;
  writer.Add("MENU.MNU", tools::BuildMenuFile(menu));
  // The library harness reads entries as plain bytes, so this one need not be a real font.
  writer.Add("SYSTEM.FNT", Bytes(300, 1));
  writer.Add("A", Bytes{1, 2, 3});
  WriteSeed(out, "library", "fixture", writer.Build());
  tools::LibraryLayout odd;
  odd.lead_in = 700;
  odd.gap = 3;
  odd.trailing = 9;
  WriteSeed(out, "library", "fixture-odd", writer.Build(odd));

  for (uint8_t device = 1; device <= 5; ++device) {
    common::ConfigRecord config;
    config.configSignature = common::CountedString<30>(common::kConfigSignatureText);
    config.videoAdapter = 1;
    config.soundDevice = device;
    config.outputPort = common::DevicePorts[device];
    const auto bytes = config.ToBytes();
    WriteSeed(out, "config", "device" + std::to_string(device), Bytes(bytes.begin(), bytes.end()));
  }
  {  // music bytes written to the PIT's control port stop the timer
    common::ConfigRecord config;
    config.configSignature = common::CountedString<30>(common::kConfigSignatureText);
    config.videoAdapter = 1;
    config.soundDevice = 2;
    config.outputPort = 0x43;
    const auto bytes = config.ToBytes();
    WriteSeed(out, "config", "port43", Bytes(bytes.begin(), bytes.end()));
  }

  if (argc < 3) return 0;
  const fs::path entries = argv[2];
  // An article is seeded only when the menu and both fonts are in the folder too; a missing
  // PREW0.GFX just leaves part 6 empty.
  auto has = [&](const char* n) { return fs::exists(entries / n); };
  for (const auto& e : fs::directory_iterator(entries)) {
    const std::string name = e.path().filename().string();
    // The comparisons below are case-sensitive, so a file named pic.pcx yields no seed.
    const std::string ext = e.path().extension().string();
    const Bytes bytes = ReadHost(e.path());
    if (ext == ".PCX" && bytes.size() < 70000)
      WriteSeed(out, "pcx", name, fuzz::JoinParts({params, bytes}));
    else if (ext == ".GFX")
      WriteSeed(out, "button", name, fuzz::JoinParts({{20, 0, 30, 0, 0}, bytes, bytes}));
    else if (name.rfind("KLT.00", 0) == 0)
      WriteSeed(out, "music", name, fuzz::JoinParts({{0, 4}, bytes}));
    else if (ext == ".ART" && has("MENU.MNU") && has("SYSTEM.FNT") && has("BIG.FNT"))
      WriteSeed(out, "documents", name,
                fuzz::JoinParts({{0, 0}, ReadHost(entries / "MENU.MNU"), bytes,
                                 ReadHost(entries / "SYSTEM.FNT"), ReadHost(entries / "BIG.FNT"),
                                 Pcx(30, 20), has("PREW0.GFX") ? ReadHost(entries / "PREW0.GFX") : Bytes{}}));
  }
  return 0;
}
