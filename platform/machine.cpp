// Machine: the emulated PC, assembled from a profile.
#include "platform/machine.h"

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/mouse_driver.h"
#include "platform/bios/system_bios.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/audio_sink.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/devices/sound.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"

namespace platform {

Machine::Machine(const MachineProfile& profile, Host* host)
    : profile_(profile), host_(host), vectors_(memory_) {
  pic_ = std::make_unique<Pic>(ports_);
  pit_ = std::make_unique<Pit>(ports_, *pic_, [this] { return now_ns_; });
  AddTimedDevice(pit_.get());
  keyboard_ = std::make_unique<KeyboardController>(ports_, *pic_, [this] { DeliverInterrupts(); });
  vga_ = std::make_unique<Vga>(*this);
  speaker_ = std::make_unique<PcSpeaker>(*this);
  covox1_ = std::make_unique<Covox>(*this, 0x378);
  covox2_ = std::make_unique<Covox>(*this, 0x278);
  sound_blaster_ = std::make_unique<SoundBlaster>(*this);
  audio_ = std::make_unique<AudioSink>(*this);
  AddTimedDevice(audio_.get());  // after the PIT: a sample taken at an IRQ's moment follows it
  system_bios_ = std::make_unique<SystemBios>(*this);
  video_bios_ = std::make_unique<VideoBios>(*this);
  mouse_ = std::make_unique<MouseDriver>(*this);
  keyboard_bios_ = std::make_unique<KeyboardBios>(*this);
  dos_ = std::make_unique<Dos>(*this);
}

Machine::~Machine() = default;

void Machine::Int(uint8_t vector, Registers& regs) { vectors_.Call(vector, regs); }

uint8_t Machine::In(uint16_t port) {
  uint8_t value = ports_.In(port);
  if (interrupt_depth_ == 0) Advance(kPortAccessNs);
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  ports_.Out(port, value);
  if (interrupt_depth_ == 0) {
    DeliverInterrupts();  // an unmasking write or an EOI may free a waiting request
    Advance(kPortAccessNs);
  }
}

void Machine::Sti() {
  interrupts_enabled_ = true;
  DeliverInterrupts();
}

void Machine::DeliverInterrupts() {
  while (interrupts_enabled_ && interrupt_depth_ == 0) {
    int vector = pic_->Acknowledge();
    if (vector < 0) return;
    Registers regs;
    interrupts_enabled_ = false;  // the CPU clears IF on entry; IRET sets it again
    struct Iret {
      bool& flag;
      ~Iret() { flag = true; }
    } iret{interrupts_enabled_};
    CallAsInterrupt([&] { vectors_.Call(uint8_t(vector), regs); });
  }
}

void Machine::AdvanceTo(uint64_t target_ns) {
  while (true) {
    TimedDevice* next = nullptr;
    uint64_t when = kNever;
    for (TimedDevice* d : timed_) {
      uint64_t t = d->NextEventNs();
      if (t < when) {
        when = t;
        next = d;
      }
    }
    if (!next || when > target_ns) break;
    if (when > now_ns_) now_ns_ = when;
    next->RunEvent(now_ns_);
    DeliverInterrupts();
  }
  if (target_ns > now_ns_) now_ns_ = target_ns;
}

void Machine::WaitPoint(WaitKind kind, uint64_t deadline_ns) {
  if (interrupt_depth_ > 0 || !host_) {
    if (kind == WaitKind::InputPoll) {
      if (interrupt_depth_ == 0) Advance(kInputPollNs);
    } else {
      AdvanceTo(deadline_ns);
    }
    return;
  }
  host_->Idle(*this, kind, deadline_ns);
  if (kind != WaitKind::InputPoll) AdvanceTo(deadline_ns);
}

void Machine::Delay(uint32_t ms) {
  WaitPoint(WaitKind::Delay, now_ns_ + uint64_t(ms) * 1000000);
}

}  // namespace platform
