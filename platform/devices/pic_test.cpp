// Tests of the 8259: priorities, masking, the end-of-interrupt forms, status reads.
#include "platform/devices/pic.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Pic, PrioritiesMaskAndEndOfInterrupt) {
  PortBus bus;
  Pic pic(bus);
  pic.Raise(1);
  pic.Raise(0);
  EXPECT_EQ(pic.Acknowledge(), 8);   // IRQ 0 first
  EXPECT_EQ(pic.Acknowledge(), -1);  // IRQ 1 waits behind the IRQ 0 in service
  bus.Out(0x20, 0x20);
  EXPECT_EQ(pic.Acknowledge(), 9);
  pic.Raise(0);
  EXPECT_EQ(pic.Acknowledge(), 8);  // a higher priority nests over IRQ 1
  bus.Out(0x20, 0x20);              // non-specific: the highest in service (IRQ 0)
  EXPECT_EQ(pic.in_service(), 0x02);
  bus.Out(0x20, 0x61);  // specific end of interrupt for IRQ 1
  EXPECT_EQ(pic.in_service(), 0x00);

  bus.Out(0x21, 0x01);  // mask IRQ 0: the request stays latched
  EXPECT_EQ(bus.In(0x21), 0x01);
  pic.Raise(0);
  EXPECT_EQ(pic.Acknowledge(), -1);
  EXPECT_EQ(bus.In(0x20), 0x01);  // IRR
  bus.Out(0x21, 0x00);
  EXPECT_EQ(pic.Acknowledge(), 8);
  bus.Out(0x20, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(bus.In(0x20), 0x01);
  bus.Out(0x20, 0x0A);  // OCW3: read IRR
  EXPECT_EQ(bus.In(0x20), 0x00);
}

TEST(Pic, InitialisationWordsDoNotBecomeTheMask) {
  PortBus bus;
  Pic pic(bus);
  bus.Out(0x21, 0xFF);
  bus.Out(0x20, 0x11);  // ICW1, ICW4 follows
  bus.Out(0x21, 0x08);  // ICW2: vectors 8..15
  bus.Out(0x21, 0x01);  // ICW4: 8086 mode
  EXPECT_EQ(pic.mask(), 0x00);
  EXPECT_EQ(pic.vector_base(), 8);
  bus.Out(0x21, 0xFD);
  EXPECT_EQ(pic.mask(), 0xFD);
}

}  // namespace
}  // namespace platform
