// Machine: the emulated PC, assembled from a profile.
#include "platform/machine.h"

#include <algorithm>
#include <climits>
#include <cstdint>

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

void Machine::OutRun(uint16_t port, std::span<const uint8_t> values) {
  // The video card's writes raise no interrupt and move no timed event. So once an Out has
  // delivered what was due and run the events up to its end, with no request left pending,
  // the writes that end before the next event are just the card's writes and the bus time.
  const bool video = ports_.DeviceAt(port) == static_cast<PortDevice*>(vga_.get());
  size_t i = 0;
  while (i < values.size()) {
    Out(port, values[i++]);
    if (!video || interrupt_depth_ != 0 || ports_.recording() || pic_->requested() != 0) continue;
    uint64_t next = kNever;
    for (const TimedDevice* d : timed_) next = std::min(next, d->NextEventNs());
    if (next <= now_ns_) continue;
    const uint64_t fit = next == kNever ? values.size() : (next - now_ns_ - 1) / kPortAccessNs;
    const size_t n = size_t(std::min<uint64_t>(fit, values.size() - i));
    vga_->PortWriteRun(port, values.subspan(i, n));
    now_ns_ += uint64_t(n) * kPortAccessNs;
    i += n;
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
    uint64_t when = kNever, other = kNever;  // other: the first event of the other devices
    for (TimedDevice* d : timed_) {
      uint64_t t = d->NextEventNs();
      if (d != pit_.get() && d != audio_.get() && t < other) other = t;
      if (t < when) {
        when = t;
        next = d;
      }
    }
    if (!next || when > target_ns) break;
    if (when > now_ns_) now_ns_ = when;
    if (next == pit_.get() && timer_blocks_ && RunTimerBlock(target_ns, other)) continue;
    next->RunEvent(now_ns_);
    DeliverInterrupts();
  }
  if (target_ns > now_ns_) now_ns_ = target_ns;
}

bool Machine::RunTimerBlock(uint64_t target_ns, uint64_t other_event_ns) {
  if (!interrupts_enabled_ || interrupt_depth_ > 0) return false;
  const Pit& pit = *pit_;
  if (!pit.timer_periodic() || pit.timer_divisor() != AudioSink::kSampleClocks) return false;
  const uint64_t first = pit.next_irq_clock();
  if (first == kNever || audio_->next_clock() != first) return false;
  if (pic_->requested() != 0 || pic_->in_service() != 0 || (pic_->mask() & 1)) return false;
  const BlockHandler* block = vectors_.BlockFormAt(vectors_.Get(pic_->vector_base()));
  if (!block) return false;
  // Interrupts at or before the target and before any other device's event.
  const uint64_t limit_ns = std::min(target_ns, other_event_ns == kNever ? kNever : other_event_ns - 1);
  const uint32_t period = pit.timer_divisor();
  uint64_t last = NsToPitClocks(limit_ns);
  while (last > first && PitClocksToNs(last) > limit_ns) --last;
  while (PitClocksToNs(last + 1) <= limit_ns) ++last;
  if (last < first + period) return false;  // one interrupt: as usual
  const uint64_t count = std::min<uint64_t>((last - first) / period + 1, UINT32_MAX);
  const uint32_t ran = (*block)(TimerBlock{first, period, uint32_t(count)});
  if (ran == 0) return false;
  const uint64_t at = PitClocksToNs(first + uint64_t(ran - 1) * period);
  if (at > now_ns_) now_ns_ = at;
  pit_->SkipIrqs(ran);
  block_interrupts_ += ran;
  return true;
}

bool Machine::CanTakeBlockOutput(uint16_t port) const {
  if (ports_.recording()) return false;
  int level;
  if (!speaker_->SteadyLevel(pit_->next_irq_clock(), level)) return false;
  if (port == 0x378 || port == 0x278) return true;
  return port == SoundBlaster::kBase + 0xC && sound_blaster_->TakesDirectBlock();
}

void Machine::TakeBlockOutput(uint16_t port, const TimerBlock& block, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const uint64_t last = block.first_clock + uint64_t(bytes.size() - 1) * block.period;
  // The sample ending at the first interrupt holds what came before it: taken as usual.
  audio_->RunEvent(PitClocksToNs(block.first_clock));
  // The other devices hold their levels through the block.
  const bool sb = port == SoundBlaster::kBase + 0xC;
  Covox* written = sb ? nullptr : &covox(port == 0x278 ? 2 : 1);
  int others = 0;
  speaker_->SteadyLevel(block.first_clock, others);
  for (Covox* c : {covox1_.get(), covox2_.get()})
    if (c != written) others += c->track_level();
  if (!sb) others += sound_blaster_->track_level();
  // Each later period [t(k-1), t(k)) holds the byte written at t(k-1): the mean is its level
  // (the byte less 80h, or 0 from a card whose speaker is off) plus the others'.
  const std::span<const uint8_t> held = bytes.first(bytes.size() - 1);
  if (sb && !sound_blaster_->speaker_on()) {
    block_samples_.assign(held.size(), uint8_t(std::clamp(int(AudioSink::kSilence) + others, 0, 255)));
    audio_->AppendInStep(block_samples_, last);
  } else if (others == 0) {
    audio_->AppendInStep(held, last);  // the sample is the byte itself
  } else {
    block_samples_.resize(held.size());
    for (size_t k = 0; k < held.size(); ++k)
      block_samples_[k] = uint8_t(std::clamp(int(held[k]) + others, 0, 255));
    audio_->AppendInStep(block_samples_, last);
  }
  if (sb)
    sound_blaster_->EndDirectBlock(bytes.back(), last);
  else
    written->EndBlock(bytes.back(), last);
  // Their areas through the block were in the samples above.
  speaker_->TakeArea(last);
  for (Covox* c : {covox1_.get(), covox2_.get()})
    if (c != written) c->TakeArea(last);
  if (!sb) sound_blaster_->TakeArea(last);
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
