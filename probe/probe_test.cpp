// Tests of the probe's exit codes on the machine profiles.
#include "probe/vidprobe.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace probe {
namespace {

using platform::MachineProfile;

// Runs the probe on a fresh machine for each row, a named profile with an optional tweak, and
// compares the exit code. It also checks that the probe leaves no trace: the video mode, 4000
// bytes of text memory and the DOS output must be as before. RunProbe ends by throwing
// ProcessExit, so the code is picked up in the catch block.
TEST(Vidprobe, ExitCodeTellsWhetherAUsableVesaBiosAnswers) {
  struct Case {
    const char* what;
    const char* machine;
    std::function<void(MachineProfile&)> tweak;
    int code;
  } cases[] = {
      {"vga-vesa", "vga-vesa", {}, 2},
      {"vga-novesa", "vga-novesa", {}, 1},
      {"vga-novesa --resident-vesa", "vga-novesa", [](auto& p) { p.resident_vesa = true; }, 2},
      {"--no-vga-bios-1b", "vga-vesa", [](auto& p) { p.vga_bios_1b = false; }, 1},
      {"ega", "ega", {}, 1},
      {"cga", "cga", {}, 1},
      {"mda", "mda", {}, 1},
      {"--vesa-granularity 0", "vga-vesa", [](auto& p) { p.vesa_granularity_kb = 0; }, 1},
      {"no mouse does not matter", "vga-vesa", [](auto& p) { p.mouse = false; }, 2},
  };
  for (const Case& c : cases) {
    MachineProfile p = *MachineProfile::Named(c.machine);
    if (c.tweak) c.tweak(p);
    platform::Machine m(p);
    std::vector<uint8_t> text(m.memory().Ram(0xB8000, 4000).begin(), m.memory().Ram(0xB8000, 4000).end());
    platform::Registers before;
    // INT 10h with AH = 0Fh asks the BIOS for the current video mode, which comes back in AL.
    before.ax = 0x0F00;
    m.Int(0x10, before);
    // The probe exits with 1 or 2, so -1 fails the comparison if no ProcessExit arrives.
    int code = -1;
    try {
      RunProbe(m);
    } catch (const platform::ProcessExit& e) {
      code = e.code;
      EXPECT_EQ(e.report, "") << c.what;
    }
    EXPECT_EQ(code, c.code) << c.what;
    platform::Registers after;
    after.ax = 0x0F00;
    m.Int(0x10, after);
    EXPECT_EQ(after.al(), before.al()) << c.what;  // the mode is unchanged
    auto now = m.memory().Ram(0xB8000, 4000);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), now.begin())) << c.what;  // nothing written
    EXPECT_EQ(m.dos().stdout_text(), "") << c.what;
  }
}

}  // namespace
}  // namespace probe
