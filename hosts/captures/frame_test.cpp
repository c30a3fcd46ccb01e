// Tests of the presented frame: converting only the changed rows gives the full conversion.
#include "hosts/captures/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/vga.h"
#include "platform/host_io.h"
#include "platform/machine.h"

namespace hosts {
namespace {

// Runs one machine in the 800x600 256-colour mode through a list of video memory and DAC changes.
// After each, it checks the row range that Update reports and compares the frame's pixels with a
// conversion of the whole screen. The steps share the machine and the frame, so their order
// matters: each starts from the memory and window position the one before left.
std::vector<uint32_t> Full(const platform::Vga& vga) {
  std::vector<uint32_t> out(size_t(kScreenWidth) * kScreenHeight);
  RenderGraphics(vga.vram(), DacToXrgb(vga.dac()), out);
  return out;
}

// Moves both windows together, so that reads and writes at 0xA0000 reach the same 64 KiB bank.
void SetWindows(platform::Machine& m, uint16_t position) {
  m.vga().SetWindowPosition(platform::Vga::kReadWindow, position);
  m.vga().SetWindowPosition(platform::Vga::kWriteWindow, position);
}

TEST(GraphicsFrame, ChangedRowsGiveTheFullFrame) {
  platform::Machine machine;
  machine.vga().SetMode(platform::DisplayMode::Vesa800x600x256);
  GraphicsFrame frame;
  EXPECT_EQ(frame.Update(platform::HostIo(machine)).first, 0);  // the first frame converts everything
  EXPECT_EQ(frame.Update(platform::HostIo(machine)).last, 0);   // nothing changed since
  struct Step {
    const char* what;
    void (*change)(platform::Machine&);
    int first, last;  // rows converted (none when last is 0)
  } steps[] = {
      {"one byte", [](platform::Machine& m) { m.memory().Write8(0xA0000 + 800 * 7 + 5, 9); }, 7, 8},
      {"a byte written again with its value", [](platform::Machine& m) { m.memory().Write8(0xA0000 + 800 * 7 + 5, 9); }, 0, 0},
      {"a run across a bank edge", [](platform::Machine& m) {
         // Offset 0xFFB0 is 65456, row 81 column 656: 80 bytes reach the end of bank 0 and the
         // other 20 start bank 1, still in row 81.
         std::vector<uint8_t> run(100, 3);
         m.memory().WriteWindowRun(0xA0000 + 0xFFB0, std::span<const uint8_t>(run).first(80));
         SetWindows(m, 1);
         m.memory().WriteWindowRun(0xA0000, std::span<const uint8_t>(run).first(20));
         SetWindows(m, 0);
       }, 81, 82},
      {"a fill and masked rows", [](platform::Machine& m) {
         // 1600 bytes are rows 20 and 21; the single range expected also spans the untouched rows
         // 22 to 29.
         m.memory().FillWindowRun(0xA0000 + 800 * 20, 1600, 4);
         m.memory().AddWindowMasked(0xA0000 + 800 * 30 + 10, 0xF0F0, 16, 1);
         m.memory().PutWindowMasked(0xA0000 + 800 * 31 + 10, 0x1, 16, 200);
       }, 20, 32},
      {"a DAC entry", [](platform::Machine& m) {
         // Any pixel may use the entry, so every row is expected.
         m.Out(0x3C8, 4);
         m.Out(0x3C9, 63);
         m.Out(0x3C9, 0);
         m.Out(0x3C9, 0);
       }, 0, kScreenHeight},
      {"the last visible pixel", [](platform::Machine& m) {
         // 479999 is 800 * 600 - 1: bank 7, offset 21247.
         SetWindows(m, 479999 >> 16);
         m.memory().Write8(0xA0000 + (479999 & 0xFFFF), 1);
       }, 599, 600},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(machine);
    GraphicsFrame::Rows rows = frame.Update(platform::HostIo(machine));
    if (s.last > 0) {  // those rows, and at most one more on each side (VRAM changes are
                       // kept in chunks that may hold a neighbour's pixels)
      EXPECT_LE(rows.first, s.first);
      EXPECT_GE(rows.first, s.first - 1);
      EXPECT_GE(rows.last, s.last);
      EXPECT_LE(rows.last, s.last + 1);
    } else {
      EXPECT_TRUE(rows.empty());
    }
    // Taken after the change, so a row that Update missed would still hold old pixels and differ
    // here.
    const std::vector<uint32_t> full = Full(machine.vga());
    EXPECT_TRUE(std::equal(full.begin(), full.end(), frame.pixels().begin()));
  }
}

}  // namespace
}  // namespace hosts
