// HostIo: the host's view of the machine, forwarded to the devices that hold each part.
#include "platform/host_io.h"

#include <utility>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/mouse_driver.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/audio_sink.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/sound.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace platform {

// Gives a host its narrow view of the machine: each call is passed to the device or BIOS part that
// owns the state, and HostIo itself holds nothing but a reference to the Machine. Some answers are
// put together here, such as the cursor of a page, whether a key is still under way, and which
// disk comes next. The header repeats device constants so that a host needs no device headers;
// these assertions stop the build when a copy drifts from its source.
static_assert(HostIo::kFrameNs == Vga::kFrameNs);
static_assert(HostIo::kInputPollNs == Machine::kInputPollNs);
static_assert(HostIo::kPitHz == platform::kPitHz);
static_assert(HostIo::kAudioSampleClocks == AudioSink::kSampleClocks);
static_assert(HostIo::kAudioSilence == AudioSink::kSilence);
static_assert(HostIo::kVramSize == Vga::kVramSize);

uint64_t HostIo::now_ns() const { return machine_.now_ns(); }
void HostIo::AdvanceTo(uint64_t target_ns) { machine_.AdvanceTo(target_ns); }
void HostIo::Advance(uint64_t ns) { machine_.Advance(ns); }
uint64_t HostIo::PitClocksToNs(uint64_t clocks) { return platform::PitClocksToNs(clocks); }

DisplayMode HostIo::mode() const { return machine_.vga().mode(); }
// machine_ is a reference to a non-const Machine even inside a const method, so as_const is needed
// to select the const vram().
std::span<const uint8_t> HostIo::vram() const { return std::as_const(machine_.vga()).vram(); }
const std::array<uint8_t, 768>& HostIo::dac() const { return machine_.vga().dac(); }
std::span<const uint8_t> HostIo::text_cells() const {
  return machine_.memory().Ram(machine_.vga().text_base(), kTextCellBytes);
}
uint64_t HostIo::generation() const { return machine_.vga().generation(); }

bool HostIo::vram_changed_since(uint64_t generation, uint32_t address, uint32_t count) const {
  return machine_.vga().ChangedSince(generation, address, count);
}

HostIo::TextCursor HostIo::text_cursor() const {
  // This cursor comes from the video BIOS with visibility worked out, unlike page_cursor, which
  // reads raw bytes from memory.
  VideoBios::TextCursor c = machine_.video_bios().text_cursor();
  return {c.column, c.row, c.start, c.end, c.visible};
}

HostIo::TextCursor HostIo::page_cursor(uint8_t page) const {
  const Memory& m = machine_.memory();
  TextCursor c;
  // Each page has two bytes, column then row. The mask keeps the page within 0 to 7, so page 9
  // reads page 1's pair at offsets 2 and 3.
  c.column = m.Read8(video_bda::kCursors + (page & 7u) * 2u);
  c.row = m.Read8(video_bda::kCursors + (page & 7u) * 2u + 1);
  c.start = m.Read8(video_bda::kCursorStart);
  c.end = m.Read8(video_bda::kCursorEnd);
  // visible keeps its default of true here, whatever the start and end lines say.
  return c;
}

std::vector<uint8_t> HostIo::TakeAudio() { return machine_.audio().Take(); }
void HostIo::TakeAudio(std::vector<uint8_t>& out) { machine_.audio().TakeInto(out); }
bool HostIo::speaker_sounding() const { return machine_.speaker().sounding(); }
double HostIo::speaker_tone_hz() const { return machine_.speaker().tone_hz(); }

void HostIo::Key(uint8_t scan, uint8_t ascii) { machine_.keyboard().HostKey(scan, ascii); }
bool HostIo::key_in_flight() const {
  // Both places must be checked: a key can have left the queue and still sit in the output port.
  return machine_.keyboard().queued() != 0 || machine_.keyboard().output_full();
}
size_t HostIo::bios_keys_buffered() const { return machine_.keyboard_bios().buffered(); }

int HostIo::mouse_x() const { return machine_.mouse().x(); }
int HostIo::mouse_y() const { return machine_.mouse().y(); }
void HostIo::MoveMouseTo(int x, int y) { machine_.mouse().HostMoveTo(x, y); }
void HostIo::MoveMouseBy(int dx_mickeys, int dy_mickeys) {
  machine_.mouse().HostMickeys(dx_mickeys, dy_mickeys);
}
void HostIo::SetMouseButton(MouseButton button, bool down) {
  machine_.mouse().HostButton(button, down);
}

bool HostIo::InsertDisk(char drive, int disk) { return machine_.dos().InsertDisk(drive, disk); }

std::optional<HostIo::DiskChange> HostIo::NextDisk() {
  Dos& dos = machine_.dos();
  for (char drive : {'A', 'B'}) {
    const int disks = dos.DiskCount(drive);
    // Skips a drive with a single disk or none, so B: gets its turn only when A: has fewer than
    // two.
    if (disks < 2) continue;
    // Disks count from 1, so the remainder wraps the last to the first: with three disks, 1 gives
    // 1 % 3 + 1 = 2 and 3 gives 3 % 3 + 1 = 1.
    const int disk = dos.CurrentDisk(drive) % disks + 1;
    dos.InsertDisk(drive, disk);
    return DiskChange{drive, disk, disks};
  }
  return std::nullopt;
}

}  // namespace platform
