// Fuzzes KLT.CFG through the reader's start-up: the input is the configuration file; the
// library is a small magazine built once (fonts, menu, a module as KLT.001). StartUp runs
// the checks and the main screen's set-up, then the music plays a while and ShutDown runs.
#include <cstdint>

#include "fuzz/fuzz_rig.h"
#include "platform/devices/pit.h"
#include "reader/shell/main_screen.h"
#include "reader/shell/reader.h"
#include "reader/shell/startup.h"
#include "tools/lib/content_fixtures.h"
#include "tools/lib/module_fixtures.h"

namespace {

fuzz::Bytes Magazine() {
  tools::FontDescription font{8, 12, {{1, {"####", "#..#", "####"}}}};
  tools::MenuDescription menu{"Menu", {{}}, {}};
  menu.pages[0].entries[1] = {"\x01\x01", true, "A.ART"};
  tools::ModuleDescription module;
  module.samples = {tools::SampleOf(tools::SquareWave(16, 8, 50), 0, 64)};
  module.orders = {0};
  module.patterns.resize(1);
  module.patterns[0].Set(0, "C-2 01 F02 | E-2 01 000 | G-2 01 000 | C-3 01 000");
  tools::LibraryWriter writer;
  writer.Add("SYSTEM.FNT", tools::BuildFontRecord(font));
  writer.Add("BIG.FNT", tools::BuildFontRecord(font));
  writer.Add("MENU.MNU", tools::BuildMenuFile(menu));
  writer.Add("KLT.001", tools::BuildModule(module));
  return writer.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Bytes magazine = Magazine();
  fuzz::FuzzRig::Folder().Write("KLT.LIB", magazine);
  fuzz::FuzzRig::Folder().Write("KLT.CFG", std::span<const uint8_t>(data, size));
  platform::Machine machine;
  machine.dos().Mount('C', {fuzz::FuzzRig::Folder().path()});
  machine.dos().SetCurrentDrive('C');
  reader::Reader r(machine);
  try {
    reader::StartUp(r);
    // An output port of 43h makes every music byte a PIT control word: the first one stops
    // counter 0 and no timer interrupt is due any more, so the walk ends there.
    for (int i = 0; i < 3000; ++i) {
      const uint64_t next = machine.pit().next_irq_clock();
      if (next == platform::kNever) break;
      machine.AdvanceTo(platform::PitClocksToNs(next));
    }
    reader::ShutDown(r);
  } catch (const platform::ProcessExit&) {
    reader::RestoreTextScreen(r);
  }
  return 0;
}
