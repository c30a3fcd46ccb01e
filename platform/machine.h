// Machine: the emulated PC, assembled from a profile. Programs reach it only through
// interrupts, ports, memory, the interrupt lock and DOS.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/host.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"
#include "platform/pc/profile.h"
#include "platform/pc/registers.h"
#include "platform/pc/timed_device.h"
#include "platform/pc/vectors.h"

namespace platform {

class Pic;
class Pit;
class KeyboardController;
class Vga;
class PcSpeaker;
class Covox;
class SoundBlaster;
class AudioSink;
class SystemBios;
class VideoBios;
class MouseDriver;
class KeyboardBios;
class Dos;

class Machine {
 public:
  // Costs in virtual time (see "What time costs"): an ISA bus cycle per port access of the
  // program, 1 ms per input poll in the absence of a host.
  static constexpr uint64_t kPortAccessNs = 1000;
  static constexpr uint64_t kInputPollNs = 1000000;

  explicit Machine(const MachineProfile& profile = MachineProfile{}, Host* host = nullptr);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineProfile& profile() const { return profile_; }
  void set_host(Host* host) { host_ = host; }
  Host* host() const { return host_; }

  // --- The CPU as programs use it.
  void Int(uint8_t vector, Registers& regs);  // software interrupt through the vector table
  uint8_t In(uint16_t port);                  // costs kPortAccessNs outside handlers
  void Out(uint16_t port, uint8_t value);
  // Out of each value in turn (a palette upload): the same as that many Out calls.
  void OutRun(uint16_t port, std::span<const uint8_t> values);
  void Cli() { interrupts_enabled_ = false; }
  void Sti();
  bool interrupts_enabled() const { return interrupts_enabled_; }
  bool in_interrupt() const { return interrupt_depth_ > 0; }

  // --- Virtual time. Timer events falling due are run in order; interrupts they raise are
  // delivered at once unless the lock is held or a handler is running.
  //
  // Timer blocks: when the timer interrupts periodically with the sink in step, the CPU
  // may take them and nothing else is requested or in service, and the handler on the
  // timer's vector has a block form, the interrupts up to the next other timed event or the
  // target are offered to it as one block. What it does not take goes one by one. The
  // result is that of the single interrupts (the identity tests say so).
  uint64_t now_ns() const { return now_ns_; }
  void Advance(uint64_t ns) { AdvanceTo(now_ns_ + ns); }
  void AdvanceTo(uint64_t target_ns);
  void EnableTimerBlocks(bool on) { timer_blocks_ = on; }  // on unless turned off (tests)
  uint64_t block_interrupts() const { return block_interrupts_; }  // delivered in blocks
  // A wait point: the platform services a spinning program calls. Hands over to the host
  // (or, without one, lets 1 ms pass for a poll and runs to the deadline otherwise).
  void WaitPoint(WaitKind kind, uint64_t deadline_ns = 0);
  void Delay(uint32_t ms);  // the Pascal Delay: a wait point up to its end
  // Delivers pending hardware interrupts if the CPU may take them now.
  void DeliverInterrupts();
  // Runs a driver's call of a program routine (the mouse event routine) as interrupt-time
  // code: its port accesses cost no time, its input polls pass none (a retrace or Delay wait
  // still runs to its deadline), IRQs wait for its end.
  template <class F>
  void CallAsInterrupt(F&& body) {
    struct Depth {
      int& d;
      explicit Depth(int& depth) : d(depth) { ++d; }
      ~Depth() { --d; }
    } depth(interrupt_depth_);
    body();
  }
  void AddTimedDevice(TimedDevice* device) { timed_.push_back(device); }

  // --- For a timer handler's block form.
  // Whether the byte a handler writes to `port` at each interrupt can be handed over for a
  // whole block: a Covox data port, or the DSP's write port (each byte after the 10h
  // command) of a present card waiting for a command; the PC speaker steady; port writes not
  // recorded.
  bool CanTakeBlockOutput(uint16_t port) const;
  // The bytes written at the first bytes.size() interrupts of the block, one each: the
  // device and the audio sink end as after those writes and the sink's samples one by one.
  void TakeBlockOutput(uint16_t port, const TimerBlock& block, std::span<const uint8_t> bytes);

  // --- The parts.
  Memory& memory() { return memory_; }
  PortBus& ports() { return ports_; }
  InterruptVectors& vectors() { return vectors_; }
  Pic& pic() { return *pic_; }
  Pit& pit() { return *pit_; }
  KeyboardController& keyboard() { return *keyboard_; }
  Vga& vga() { return *vga_; }
  PcSpeaker& speaker() { return *speaker_; }
  Covox& covox(int lpt) { return lpt == 2 ? *covox2_ : *covox1_; }
  SoundBlaster& sound_blaster() { return *sound_blaster_; }
  AudioSink& audio() { return *audio_; }
  SystemBios& system_bios() { return *system_bios_; }
  VideoBios& video_bios() { return *video_bios_; }
  MouseDriver& mouse() { return *mouse_; }
  KeyboardBios& keyboard_bios() { return *keyboard_bios_; }
  Dos& dos() { return *dos_; }

 private:
  MachineProfile profile_;
  Host* host_;
  uint64_t now_ns_ = 0;
  bool interrupts_enabled_ = true;
  int interrupt_depth_ = 0;
  bool timer_blocks_ = true;
  uint64_t block_interrupts_ = 0;
  std::vector<uint8_t> block_samples_;
  std::vector<TimedDevice*> timed_;

  // Offers the timer interrupts due from now to the handler's block form; true when it took
  // some (time then stands at the last one).
  bool RunTimerBlock(uint64_t target_ns, uint64_t other_event_ns);

  Memory memory_;
  PortBus ports_;
  InterruptVectors vectors_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<KeyboardController> keyboard_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<PcSpeaker> speaker_;
  std::unique_ptr<Covox> covox1_, covox2_;
  std::unique_ptr<SoundBlaster> sound_blaster_;
  std::unique_ptr<AudioSink> audio_;
  std::unique_ptr<SystemBios> system_bios_;
  std::unique_ptr<VideoBios> video_bios_;
  std::unique_ptr<MouseDriver> mouse_;
  std::unique_ptr<KeyboardBios> keyboard_bios_;
  std::unique_ptr<Dos> dos_;
};

}  // namespace platform
