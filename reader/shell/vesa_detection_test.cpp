// Tests of DetectVesa: on the machine's own video BIOS profiles and on BIOSes built to order.
#include "reader/shell/vesa_detection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/pc/profile.h"

namespace reader {
namespace {

using platform::Machine;
using platform::MachineProfile;

// The tweak changes a copy of the named profile. Left out, it is an empty function that tests
// false and is skipped.
MachineProfile Profile(const std::string& name, const std::function<void(MachineProfile&)>& tweak = {}) {
  MachineProfile p = *MachineProfile::Named(name);
  if (tweak) tweak(p);
  return p;
}

TEST(DetectVesa, OnTheMachineProfiles) {
  struct Case {
    const char* what;
    MachineProfile profile;
    // Successful rows expect 64 div the granularity in KB: 4 gives 16, 1 gives 64. Failed rows
    // expect 0 and the 7 put in beforehand.
    uint8_t present, factor;
  } cases[] = {
      {"vga-vesa", Profile("vga-vesa"), 1, 1},
      {"vga-novesa", Profile("vga-novesa"), 0, 7},
      {"vga-novesa --resident-vesa", Profile("vga-novesa", [](auto& p) { p.resident_vesa = true; }), 1, 1},
      {"--no-vga-bios-1b", Profile("vga-vesa", [](auto& p) { p.vga_bios_1b = false; }), 0, 7},
      {"ega", Profile("ega"), 0, 7},
      {"ega --resident-vesa", Profile("ega", [](auto& p) { p.resident_vesa = true; }), 0, 7},
      {"cga", Profile("cga"), 0, 7},
      {"mda", Profile("mda"), 0, 7},
      {"--vesa-granularity 4", Profile("vga-vesa", [](auto& p) { p.vesa_granularity_kb = 4; }), 1, 16},
      {"--vesa-granularity 1", Profile("vga-vesa", [](auto& p) { p.vesa_granularity_kb = 1; }), 1, 64},
      {"--vesa-granularity 0", Profile("vga-vesa", [](auto& p) { p.vesa_granularity_kb = 0; }), 0, 7},
  };
  for (const Case& c : cases) {
    Machine m(c.profile);
    VesaState vesa(m);
    vesa.BankFactor = 7;  // a failed detection leaves it as it was
    DetectVesa(m, vesa);
    EXPECT_EQ(vesa.VesaPresent, c.present) << c.what;
    EXPECT_EQ(vesa.BankFactor, c.factor) << c.what;
  }
}

// An int 10h answering the three calls the way a test wants; records the mode asked for.
struct ScriptedBios {
  // The defaults describe a BIOS that passes every step and yields factor 64 / 64 = 1, so a test
  // changes just the field it is about.
  bool has_1b = true;
  uint8_t functionality_byte2 = 0x08;  // mode 13h supported
  uint8_t vesa_al = 0x4F;
  uint8_t vesa_ah = 0x00;
  std::string signature = "VESA";
  std::vector<uint16_t> modes = {0x100, 0x103};
  uint8_t granularity = 64;
  uint8_t mode_info_al = 0x4F;
  // Stays empty until function 4F01h is called, which keeps "never asked" apart from any mode
  // number.
  std::optional<uint16_t> mode_asked;
  int calls = 0;

  // The installed handler captures this object and the machine by address: the object must stay
  // where it was built, and both must be alive whenever int 10h is called.
  platform::HandlerRegistration handler;

  explicit ScriptedBios(Machine& m) {
    // Tables of the fake BIOS in free RAM of the test's machine.
    constexpr uint32_t kTable = 0x7000, kModes = 0x7100;
    handler = m.vectors().Install([this, &m](platform::Registers& r) {
      ++calls;
      platform::Memory& mem = m.memory();
      // The buffer address is taken from ES:DI on each call, as a real BIOS would; FarPtr lists
      // the offset first.
      uint32_t buf = platform::FarPtr{r.di, r.es}.Linear();
      if (r.ah() == 0x1B) {
        // Returning with the registers untouched leaves AL at the caller's 0Dh, which is not the
        // 1Bh that signals support.
        if (!has_1b) return;
        mem.Write8(kTable + 2, functionality_byte2);
        // Splits the linear address into segment and offset: 0x7000 becomes 0700:0000, and 0x700 *
        // 16 + 0 leads back to 0x7000.
        mem.WriteFarPtr(buf, platform::FarPtr{uint16_t(kTable & 0xF), uint16_t(kTable >> 4)});
        r.set_al(0x1B);
      } else if (r.ax == 0x4F00) {
        for (size_t i = 0; i < signature.size(); ++i) mem.Write8(buf + uint32_t(i), uint8_t(signature[i]));
        for (size_t i = 0; i < modes.size(); ++i) mem.Write16(kModes + 2 * uint32_t(i), modes[i]);
        // FFFFh ends a VESA mode list, so the list stays well formed for any number of modes.
        mem.Write16(kModes + 2 * uint32_t(modes.size()), 0xFFFF);
        // The offset can be 0 because kModes is a multiple of 16: 0x7100 is 0710:0000.
        mem.WriteFarPtr(buf + 0x0E, platform::FarPtr{0, uint16_t(kModes >> 4)});
        // AH and AL are set separately so that a failure status in AH can go with a good AL, as in
        // 014Fh.
        r.ax = uint16_t(vesa_ah << 8 | vesa_al);
      } else if (r.ax == 0x4F01) {
        mode_asked = r.cx;
        mem.Write8(buf + 4, granularity);
        r.ax = mode_info_al;
      }
    });
    // Replaces the machine's own video BIOS, so every int 10h from here on is answered by the
    // script alone.
    m.vectors().Set(0x10, handler.address());
  }
};

// Each failing row spoils one step and leaves the others good. F7h sets every bit except the mode
// 13h one, so testing the byte for non-zero would not pass; granularity 3 gives 64 / 3 = 21, the
// remainder dropped.
TEST(DetectVesa, EachStepMustSucceed) {
  struct Case {
    const char* what;
    std::function<void(ScriptedBios&)> set;
    uint8_t present, factor;
  } cases[] = {
      {"all well", [](auto&) {}, 1, 1},
      {"AH of 4F00h is not examined", [](auto& b) { b.vesa_ah = 0x01; }, 1, 1},
      {"no function 1Bh, whatever VESA it has", [](auto& b) { b.has_1b = false; }, 0, 9},
      {"mode 13h bit clear", [](auto& b) { b.functionality_byte2 = 0xF7; }, 0, 9},
      {"4F00h not supported", [](auto& b) { b.vesa_al = 0x00; }, 0, 9},
      {"signature not VESA although AL = 4Fh", [](auto& b) { b.signature = "VBE2"; }, 0, 9},
      {"signature in small letters", [](auto& b) { b.signature = "vesa"; }, 0, 9},
      {"4F01h not supported", [](auto& b) { b.mode_info_al = 0x01; }, 0, 9},
      {"granularity 0", [](auto& b) { b.granularity = 0; }, 0, 9},
      {"granularity 16", [](auto& b) { b.granularity = 16; }, 1, 4},
      {"granularity 3 (integer quotient)", [](auto& b) { b.granularity = 3; }, 1, 21},
      {"first mode a 16-colour one", [](auto& b) { b.modes = {0x102, 0x103}; b.granularity = 4; }, 1, 16},
  };
  for (const Case& c : cases) {
    Machine m;
    ScriptedBios bios(m);
    // The change still counts after the handler is installed, because the handler reads the fields
    // at the time of each call.
    c.set(bios);
    VesaState vesa(m);
    // No successful row expects 9, so finding it afterwards proves that BankFactor was not
    // written.
    vesa.BankFactor = 9;
    DetectVesa(m, vesa);
    EXPECT_EQ(vesa.VesaPresent, c.present) << c.what;
    EXPECT_EQ(vesa.BankFactor, c.factor) << c.what;
  }
}

TEST(DetectVesa, AsksForTheFirstListedModeNotFor103h) {
  Machine m;
  ScriptedBios bios(m);
  bios.modes = {0x101, 0x103, 0x100};
  VesaState vesa(m);
  DetectVesa(m, vesa);
  EXPECT_EQ(bios.mode_asked, 0x101);
  // One call each for 1B0Dh, 4F00h and 4F01h: the remaining modes of the list are never asked
  // about.
  EXPECT_EQ(bios.calls, 3);
}

TEST(DetectVesa, BufferLivesInTheProgramsDataAndTheModeIsUnchanged) {
  Machine m;
  VesaState vesa(m);
  EXPECT_LT(vesa.VesaInfoBuffer.Linear() + 256, 0x10000u);  // below the heap
  platform::Registers before;
  before.ax = 0x0F00;
  m.Int(0x10, before);
  // Detection only queries the BIOS and sets no mode, so function 0Fh must report the same mode on
  // both sides of it.
  DetectVesa(m, vesa);
  platform::Registers after;
  after.ax = 0x0F00;
  m.Int(0x10, after);
  EXPECT_EQ(after.al(), before.al());
  // Fatal on failure, because the buffer holds mode information only if detection got through its
  // last call.
  ASSERT_EQ(vesa.VesaPresent, 1);
  // The buffer holds the mode information last: granularity 64 at offset 04h.
  EXPECT_EQ(m.memory().Read8(vesa.VesaInfoBuffer.Linear() + 4), 64);
}

}  // namespace
}  // namespace reader
