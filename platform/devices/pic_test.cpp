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

// The IRQ the controller hands over, against the priority walk it replaces, for every
// pattern of requests and of IRQs in service under a set of masks.
TEST(Pic, AcknowledgeTakesWhatThePriorityWalkTakes) {
  auto walk = [](uint8_t irr, uint8_t isr, uint8_t imr) {
    for (int irq = 0; irq < 8; ++irq) {
      if (isr & (1 << irq)) return -1;
      if ((irr & (1 << irq)) && !(imr & (1 << irq))) return irq;
    }
    return -1;
  };
  PortBus bus;
  Pic pic(bus);
  for (int isr = 0; isr < 256; ++isr) {
    for (int irr = 0; irr < 256; ++irr) {
      for (int mask : {0x00, 0xFF, 0x01, 0x80, 0x55, 0xAA, 0xFE, 0x7F, 0x0F}) {
        const uint8_t imr = uint8_t(mask);
        bus.Out(0x20, 0x11);  // initialise: nothing requested, in service or masked
        bus.Out(0x21, 0x08);
        bus.Out(0x21, 0x01);
        for (int irq = 7; irq >= 0; --irq) {  // lowest priority first: each one nests
          if (!(isr & (1 << irq))) continue;
          pic.Raise(irq);
          ASSERT_EQ(pic.Acknowledge(), 8 + irq);
        }
        bus.Out(0x21, imr);
        for (int irq = 0; irq < 8; ++irq)
          if (irr & (1 << irq)) pic.Raise(irq);
        const int expected = walk(uint8_t(irr), uint8_t(isr), imr);
        ASSERT_EQ(pic.Acknowledge(), expected < 0 ? -1 : 8 + expected)
            << "irr " << irr << " isr " << isr << " imr " << int(imr);
        const uint8_t taken = expected < 0 ? 0 : uint8_t(1 << expected);
        ASSERT_EQ(pic.requested(), uint8_t(irr & ~taken));
        ASSERT_EQ(pic.in_service(), uint8_t(isr | taken));
      }
    }
  }
}

}  // namespace
}  // namespace platform
