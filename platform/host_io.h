// HostIo: the machine as a host sees it — the screen, the sound, keys, mouse, disks and time.
// A host includes this header and no other of the platform; the platform's only call into a
// host stays Host::Idle at the program's wait points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/bios/mouse_button.h"
#include "platform/devices/display_mode.h"
#include "platform/dos/process.h"  // ProcessExit, which a host may throw from Idle
#include "platform/host.h"

namespace platform {

class Machine;

class HostIo {
 public:
  // Virtual time.
  static constexpr uint64_t kFrameNs = 1000000000ull / 70;  // one VGA frame (70 Hz)
  static constexpr uint64_t kInputPollNs = 1000000;         // one input poll without a host
  // The sound output: one 8-bit unsigned level per 75 PIT clocks (15 909 Hz); 128 is silence.
  static constexpr uint64_t kPitHz = 1193182;
  static constexpr uint32_t kAudioSampleClocks = 75;
  static constexpr double kAudioRateHz = double(kPitHz) / kAudioSampleClocks;
  static constexpr uint8_t kAudioSilence = 128;
  // The screen.
  static constexpr uint32_t kVramSize = 1u << 20;
  static constexpr uint32_t kTextCellBytes = 80 * 25 * 2;

  explicit HostIo(Machine& machine) : machine_(machine) {}

  // --- Time: the host lets virtual time pass, up to a target it chooses.
  uint64_t now_ns() const;
  void AdvanceTo(uint64_t target_ns);
  void Advance(uint64_t ns);
  // Nanoseconds at which PIT input clock `clocks` begins (rounded up).
  static uint64_t PitClocksToNs(uint64_t clocks);

  // --- The screen.
  DisplayMode mode() const;
  std::span<const uint8_t> vram() const;                  // all 1 MiB
  const std::array<uint8_t, 768>& dac() const;            // 256 6-bit triples
  std::span<const uint8_t> text_cells() const;            // 80x25 (character, attribute)
  // Bumps on every change of VRAM, the DAC or the mode: present only when it moved.
  uint64_t generation() const;
  // True when a byte of VRAM [address, address + count) (wrapping at its end) may have
  // changed after `generation`: convert only the rows that did.
  bool vram_changed_since(uint64_t generation, uint32_t address, uint32_t count) const;
  // A text cursor as the BIOS keeps it: column and row from 0, start and end scan lines as
  // set through int 10h function 01h; hidden when start has bit 5 set or lies below end.
  struct TextCursor {
    uint8_t column = 0, row = 0, start = 0, end = 0;
    bool visible = true;
  };
  TextCursor text_cursor() const;  // of the active page
  // Column and row of `page` and the raw start and end lines (no visibility worked out).
  TextCursor page_cursor(uint8_t page) const;

  // --- Sound.
  std::vector<uint8_t> TakeAudio();  // the levels produced since the last call
  void TakeAudio(std::vector<uint8_t>& out);  // the same, reusing out's storage (no allocation)
  bool speaker_sounding() const;     // the PC speaker plays a tone
  double speaker_tone_hz() const;    // its frequency while sounding, else 0

  // --- Keys: one press and release of a key, as the keyboard controller sends them.
  void Key(uint8_t scan, uint8_t ascii);
  // A key is still on its way to the BIOS (queued in the controller or in its output port).
  bool key_in_flight() const;
  size_t bios_keys_buffered() const;  // keys waiting in the BIOS buffer

  // --- The mouse, in driver coordinates (pixels; text mode: cell x 8).
  int mouse_x() const;
  int mouse_y() const;
  void MoveMouseTo(int x, int y);
  void MoveMouseBy(int dx_mickeys, int dy_mickeys);
  void SetMouseButton(MouseButton button, bool down);

  // --- Disks: puts disk `disk` (from 1) of floppy drive `drive` in; false if it has none.
  bool InsertDisk(char drive, int disk);
  // The next disk of the first floppy drive that has several (A:, then B:), after the last
  // the first again: what a user's disk change key does. Nothing when no drive has several.
  struct DiskChange {
    char drive = 0;
    int disk = 0, disks = 0;
  };
  std::optional<DiskChange> NextDisk();

 private:
  Machine& machine_;
};

}  // namespace platform
