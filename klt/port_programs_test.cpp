// Tests of the start batch on one machine: the probe decides, the driver stand-in loads the
// resident VESA driver for the lines after it, and the reader's exit codes become messages.
#include "klt/port_programs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "installer/installer.h"
#include "installer/video_adapters.h"
#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/callback_host_test_support.h"
#include "platform/machine.h"

namespace klt {
namespace {

struct Outcome {
  int code;             // the batch's ERRORLEVEL, or the host's code when it ended the run
  bool driver_loaded;
  std::string out;
};

// Runs KLT.BAT for AHEAD.EXE in a folder with the demo magazine; the run is ended by the host
// once the reader has waited 2 s in its main loop.
Outcome RunStartBatch(const char* machine, bool with_driver_file, bool mouse = true) {
  platform::TempFolder folder;
  std::ifstream lib(KLT_DEMO_MAGAZINE "/KLT.LIB", std::ios::binary);
  folder.Write("KLT.LIB", std::vector<uint8_t>(std::istreambuf_iterator<char>(lib), {}));
  std::ifstream cfg(KLT_DEMO_MAGAZINE "/KLT.CFG", std::ios::binary);
  folder.Write("KLT.CFG", std::vector<uint8_t>(std::istreambuf_iterator<char>(cfg), {}));
  folder.Write("KLT.BAT", installer::StartBatchText("AHEAD.EXE"));
  for (const char* f : {"KLT93.EXE", "VIDPROBE.EXE", "SETUP.EXE"}) folder.Write(f, "");
  if (with_driver_file) folder.Write("AHEAD.EXE", "a stand-in");

  platform::MachineProfile profile = *platform::MachineProfile::Named(machine);
  profile.mouse = mouse;
  platform::Machine m(profile);
  platform::CallbackHost host([](platform::Machine& mm, platform::WaitKind, uint64_t) {
    if (mm.now_ns() > 2'000'000'000) throw platform::ProcessExit{125, "script ended"};
  });
  m.set_host(&host);
  m.dos().Mount('C', {folder.path()});
  Outcome o{};
  try {
    o.code = platform::RunBatch(m, "KLT.BAT", PortPrograms());
  } catch (const platform::ProcessExit& e) {
    o.code = e.code;
  }
  o.driver_loaded = m.video_bios().resident_vesa_loaded();
  o.out = m.dos().stdout_text();
  return o;
}

TEST(StartBatch, TheDriverLineRunsOnlyWithoutAVesaBios) {
  Outcome novesa = RunStartBatch("vga-novesa", true);
  EXPECT_EQ(novesa.code, 125);  // the reader got to its main loop
  EXPECT_TRUE(novesa.driver_loaded);
  EXPECT_EQ(novesa.out, "");

  Outcome vesa = RunStartBatch("vga-vesa", true);
  EXPECT_EQ(vesa.code, 125);
  EXPECT_FALSE(vesa.driver_loaded);
}

TEST(StartBatch, TheReadersExitCodesBecomeTheBatchsMessages) {
  Outcome no_driver = RunStartBatch("vga-novesa", false);
  EXPECT_EQ(no_driver.code, 1);
  EXPECT_EQ(no_driver.out, "Bad command or file name\r\nERROR: Vesa driver not installed!\r\n");

  Outcome no_mouse = RunStartBatch("vga-vesa", true, false);
  EXPECT_EQ(no_mouse.code, 2);
  EXPECT_EQ(no_mouse.out, "ERROR: Mouse driver not installed!\r\n");
}

TEST(PortPrograms, EveryDriverOfTheTableIsAProgram) {
  platform::ProgramTable table = PortPrograms();
  for (int row = 1; row <= 30; ++row) {
    std::string_view driver = installer::AdapterRow(row)->driver;
    EXPECT_NE(table.Find(driver), nullptr) << driver;
  }
  for (const char* p : {"KLT93.EXE", "VIDPROBE.EXE", "vidprobe.com", "SETUP.EXE", "INSTALL.EXE"})
    EXPECT_NE(table.Find(p), nullptr) << p;
  EXPECT_EQ(table.Find("KLT.BAT"), nullptr);
}

}  // namespace
}  // namespace klt
