// Sound devices (placeholder until the sound devices land).
#include "platform/devices/sound.h"

#include "platform/machine.h"

namespace platform {

PcSpeaker::PcSpeaker(Machine& machine) : machine_(machine), port_(machine.ports().Register(0x61, 0x61, this)) {}
uint8_t PcSpeaker::LevelUpTo(uint64_t) { return 128; }
uint8_t PcSpeaker::PortRead(uint16_t) { return port61_; }
void PcSpeaker::PortWrite(uint16_t, uint8_t value) { port61_ = value; }

Covox::Covox(Machine& machine, uint16_t data_port) : port_(machine.ports().Register(data_port, data_port, this)) {}
uint8_t Covox::PortRead(uint16_t) { return level_; }
void Covox::PortWrite(uint16_t, uint8_t value) {
  level_ = value;
  written_ = true;
}

SoundBlaster::SoundBlaster(Machine& machine) : machine_(machine) {}
uint8_t SoundBlaster::PortRead(uint16_t) { return 0xFF; }
void SoundBlaster::PortWrite(uint16_t, uint8_t) {}

}  // namespace platform
