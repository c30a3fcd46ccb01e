// Tests of the 8042: host keys as make and break codes on IRQ 1, disable and enable, status.
#include "platform/devices/keyboard_controller.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(KeyboardController, KeysWaitWhileTheKeyboardIsDisabled) {
  PortBus bus;
  Pic pic(bus);
  int raised = 0;
  KeyboardController kbc(bus, pic, [&] { ++raised; });
  EXPECT_EQ(bus.In(0x64) & 0x03, 0x00);
  kbc.HostKey(0x1E, 'a');
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(pic.requested(), 0x02);
  EXPECT_EQ(bus.In(0x64) & 0x01, 0x01);

  bus.Out(0x64, 0xAD);  // disabled: the byte in the buffer stays readable
  EXPECT_EQ(bus.In(0x60), 0x1E);
  EXPECT_EQ(kbc.current_ascii(), 'a');
  EXPECT_EQ(bus.In(0x64) & 0x01, 0x00);
  EXPECT_EQ(raised, 1);  // the break code waits
  EXPECT_EQ(kbc.queued(), 1u);
  bus.Out(0x64, 0xAE);
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(bus.In(0x60), 0x9E);
  EXPECT_EQ(bus.In(0x60), 0x9E);  // an empty buffer repeats its last byte
  EXPECT_FALSE(kbc.output_full());
}

TEST(KeyboardController, AJammedControllerNeverTakesACommand) {
  PortBus bus;
  Pic pic(bus);
  KeyboardController kbc(bus, pic, nullptr);
  kbc.Jam(true);
  EXPECT_EQ(bus.In(0x64) & 0x02, 0x02);
  bus.Out(0x64, 0xAD);
  EXPECT_TRUE(kbc.enabled());
  kbc.Jam(false);
  EXPECT_EQ(bus.In(0x64) & 0x02, 0x00);
}

}  // namespace
}  // namespace platform
