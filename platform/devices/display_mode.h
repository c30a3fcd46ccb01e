// DisplayMode: the modes the VGA shows, as the hosts tell them apart.
#pragma once

namespace platform {

enum class DisplayMode { Text80x25Colour, Text80x25Mono, Vesa800x600x256, Vga320x200x256, Other };

constexpr bool IsTextMode(DisplayMode mode) {
  return mode == DisplayMode::Text80x25Colour || mode == DisplayMode::Text80x25Mono;
}

}  // namespace platform
