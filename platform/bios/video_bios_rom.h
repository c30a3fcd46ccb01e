// The video BIOS ROM at C000h: its layout and how the profile fills it.
//
//   C000:0000  55h AAh, size in 512-byte blocks (80h = 64 KB), RETF (the initialisation entry)
//   C000:0040  identification text, zero-terminated: the profile's video_bios_id or our own
//              (the host ROM file's bytes instead, when the profile names one: at most 32 KB
//              from C000:0000; an id given as well is placed at 0040h over them)
//   C000:8000  static functionality table, 16 bytes (VGA: int 10h function 1Bh points here)
//   C000:8010  VESA tables when the extension is in ROM: OEM text, mode list
//   C000:FFFF  checksum: the bytes of a generated ROM sum to 0 modulo 256
// CGA and MDA cards carry no ROM of their own: unless the profile gives an id or a file, the
// 64 KB read FFh as an empty socket does. The area is plain memory of the map.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/pc/profile.h"

namespace platform::video_rom {

inline constexpr uint16_t kSegment = 0xC000;
inline constexpr uint32_t kLinear = 0xC0000;
inline constexpr uint32_t kSize = 0x10000;
inline constexpr uint32_t kFileMax = 0x8000;    // the most a ROM file may hold
inline constexpr uint16_t kIdOffset = 0x0040;
inline constexpr uint32_t kIdLimit = 2000;      // an id must end within the first 2000 bytes
inline constexpr uint16_t kStaticTable = 0x8000;
inline constexpr uint16_t kVesaTables = 0x8010;

// Our own identification text for a profile without video_bios_id; it names no adapter maker.
std::string DefaultId(const MachineProfile& profile);

// Whether the card has a ROM at C000h at all (EGA and VGA do; CGA and MDA only when the
// profile gives an id, a file or VESA in ROM).
bool HasRom(const MachineProfile& profile);

// Fills `rom` (kSize bytes): the header and id, or the file's bytes and the id; everything
// else FFh. Returns true when the ROM was generated (and should be sealed with a checksum).
// Throws std::runtime_error naming the file when it cannot be read or is too large, or when
// the id does not fit in the first 2000 bytes.
bool LayOut(std::span<uint8_t> rom, const MachineProfile& profile);

// The 16-byte static functionality table of a VGA BIOS (modes 00h-13h, 200/350/400 lines).
void WriteStaticFunctionalityTable(std::span<uint8_t> table);

// Sets the last byte so that all kSize bytes sum to 0.
void Seal(std::span<uint8_t> rom);

}  // namespace platform::video_rom
