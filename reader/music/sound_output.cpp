// Sound output: Sound Blaster reset, output port, starting and stopping the player, and the
// keyboard interrupt that discards keys while the music plays.
#include "common/library.h"
#include "platform/machine.h"
#include "reader/music/music_player.h"

namespace reader {

namespace {

constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitCounter0 = 0x40;
constexpr uint16_t kPpiPortB = 0x61;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint16_t kKbcData = 0x60;
constexpr uint16_t kKbcStatus = 0x64;
constexpr uint16_t kDspReset = 0x226;
constexpr uint16_t kDspRead = 0x22A;
constexpr uint8_t kTimerVector = 8;
constexpr uint8_t kKeyboardVector = 9;

}  // namespace

MusicPlayer::MusicPlayer(platform::Machine& machine, common::Library& library)
    : machine_(machine), library_(library) {}

MusicPlayer::~MusicPlayer() {
  if (running_) Uninstall();
}

// Gives back what StartPlayer took, without costing the program time (a player destroyed
// while it runs, e.g. when the program ends by an error).
void MusicPlayer::Uninstall() {
  platform::PortBus& ports = machine_.ports();
  ports.Out(kPicMask, savedMask_);
  machine_.vectors().Set(kKeyboardVector, savedKeyboard_);
  machine_.vectors().Set(kTimerVector, savedTimer_);
  ports.Out(kPitControl, 0x34);
  ports.Out(kPitCounter0, 0x00);
  ports.Out(kPitCounter0, 0x00);
  ports.Out(kPpiPortB, ports.In(kPpiPortB) & 0xFC);
  mixerHandler_.Release();
  keyboardHandler_.Release();
  running_ = false;
}

void MusicPlayer::SilenceChannels() {
  for (Channel& c : channels) c.data = {};
}

void MusicPlayer::InitSoundBlaster() {
  platform::Machine& m = machine_;
  m.Out(kDspReset, 1);
  // The idle rounds between the two writes take no virtual time here; the emulated DSP
  // needs none.
  m.Out(kDspReset, 0);
  for (int i = 0; i < kDspResetReads; ++i)
    if (m.In(kDspRead) == 0xAA) break;
  m.Out(kDspWritePort, 0xD1);  // speaker on; a missing card goes unnoticed
}

void MusicPlayer::SetOutputPort(uint16_t port) {
  machine_.Cli();
  outputPort = port;
  machine_.Sti();
}

void MusicPlayer::StartPlayer() {
  if (running_) return;  // never twice: the saved vectors would be the player's own
  platform::Machine& m = machine_;
  m.Cli();
  SilenceChannels();
  m.Out(kPitControl, 0x34);  // counter 0, low then high byte, mode 2
  m.Out(kPitCounter0, 0x4B);
  m.Out(kPitCounter0, 0x00);  // divisor 75: 15 909 interrupts a second
  m.Out(kPitControl, 0x90);  // counter 2, low byte only, mode 0: one pulse per count
  m.Out(kPpiPortB, uint8_t(m.In(kPpiPortB) | 0x03));  // counter 2 gate and speaker data on
  savedKeyboard_ = m.vectors().Get(kKeyboardVector);
  savedTimer_ = m.vectors().Get(kTimerVector);
  mixerHandler_ = m.vectors().Install([this](platform::Registers& r) { MixerInterrupt(r); },
                                      [this](const platform::TimerBlock& b) { return MixerBlock(b); });
  keyboardHandler_ = m.vectors().Install([this](platform::Registers& r) { KeyboardInterrupt(r); });
  m.vectors().Set(kTimerVector, mixerHandler_.address());
  m.vectors().Set(kKeyboardVector, keyboardHandler_.address());
  savedMask_ = m.In(kPicMask);  // kept for StopPlayer; the mask is not changed
  running_ = true;
  m.Sti();
}

void MusicPlayer::StopPlayer() {
  if (!running_) return;  // nothing saved to give back
  platform::Machine& m = machine_;
  m.Cli();
  m.Out(kPicMask, savedMask_);
  m.vectors().Set(kKeyboardVector, savedKeyboard_);
  m.vectors().Set(kTimerVector, savedTimer_);
  m.Out(kPitControl, 0x34);
  m.Out(kPitCounter0, 0x00);
  m.Out(kPitCounter0, 0x00);  // divisor 65536: 18.2 interrupts a second again
  m.Out(kPitControl, 0xB6);  // counter 2, low then high byte, mode 3
  m.Out(kSpeakerPort, 0x33);
  m.Out(kSpeakerPort, 0x05);  // divisor 1331, the usual beep
  m.Out(kPpiPortB, uint8_t(m.In(kPpiPortB) & 0xFC));  // speaker off
  mixerHandler_.Release();
  keyboardHandler_.Release();
  running_ = false;
  m.Sti();
}

// Waits until the 8042 can take a byte (status bit 1 clear); false if it never can.
bool MusicPlayer::WaitKeyboardInput() {
  for (int i = 0; i < kKeyboardWaitReads; ++i)
    if (!(machine_.In(kKbcStatus) & 0x02)) return true;
  return false;
}

void MusicPlayer::KeyboardInterrupt(platform::Registers&) {
  platform::Machine& m = machine_;
  WaitKeyboardInput();
  m.Out(kKbcStatus, 0xAD);  // keyboard off
  WaitKeyboardInput();
  (void)m.In(kKbcData);     // the scan code, read and dropped: this acknowledges it
  WaitKeyboardInput();
  m.Out(kKbcStatus, 0xAE);  // keyboard on
  m.Out(kPicCommand, 0x20);
}

}  // namespace reader
