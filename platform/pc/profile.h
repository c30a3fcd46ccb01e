// MachineProfile: what kind of PC the machine is (video card class, VESA, mouse, sound, heap).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class VideoCard { Vga, Ega, Cga, Mda };

struct MachineProfile {
  // About what DOS leaves a program of the reader's size on a 640 KB machine with a mouse
  // driver and a resident VESA driver loaded.
  static constexpr uint32_t kDefaultHeapBytes = 400000;
  // The most conventional memory the arena can take (64 KiB to 640 KiB).
  static constexpr uint32_t kMaxHeapBytes = 0xA0000 - 0x10000;

  std::string name = "vga-vesa";
  VideoCard video = VideoCard::Vga;
  bool vesa_in_rom = true;        // the video BIOS answers the VESA calls
  bool resident_vesa = false;     // a resident driver answers them (on a machine without)
  // Window granularity the VESA mode information reports. 0 is reported as it is; the
  // hardware then banks in 64 KB steps.
  uint8_t vesa_granularity_kb = 64;
  bool vga_bios_1b = true;        // int 10h function 1Bh (functionality/state) supported (VGA)
  // Text placed at C000:0040 in the video BIOS ROM; it must end within the first 2000 bytes.
  // Empty: an identification text of our own that names no adapter maker.
  std::string video_bios_id;
  // Host file whose bytes (at most 32 KB) become the ROM from C000:0000; an id given as well
  // is placed over them at 0040h. A file that cannot be used fails the machine's construction.
  std::string video_bios_rom;
  bool mouse = true;
  bool sound_blaster = true;
  uint32_t heap_bytes = kDefaultHeapBytes;

  // "vga-vesa", "vga-novesa", "ega", "cga", "mda"; nullopt for another name.
  static std::optional<MachineProfile> Named(std::string_view name);
  static std::vector<std::string> Names();
};

}  // namespace platform
