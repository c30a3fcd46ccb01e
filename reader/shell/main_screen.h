// Main screen: its set-up after the start-up checks (mode, background, buttons, fade, fonts,
// menu, music, panel, pointer), its shutdown, and the tables of its buttons and modules.
#pragma once

#include <array>
#include <cstdint>

#include "common/counted_string.h"

namespace reader {

struct Reader;

// One row of MainButtonTable: the button's two pictures, its top-left corner, its key colour.
struct MainButtonRow {
  common::CountedString<12> image1;  // state 1, the released look
  common::CountedString<12> image2;  // state 2, the pressed look
  uint16_t x, y;
  uint8_t keyColour;
};

// Buttons 1..6 (the codes PollButtons returns): previous page, next page, exit, music 1..3.
inline const std::array<MainButtonRow, 6> MainButtonTable = {{
    {std::string_view("FEL0.GFX"), std::string_view("FEL1.GFX"), 32, 544, 52},
    {std::string_view("LE0.GFX"), std::string_view("LE1.GFX"), 118, 544, 52},
    {std::string_view("KI0.GFX"), std::string_view("KI1.GFX"), 216, 544, 52},
    {std::string_view("RADIO0.GFX"), std::string_view("RADIO1.GFX"), 326, 529, 52},
    {std::string_view("RADIO0.GFX"), std::string_view("RADIO1.GFX"), 326, 549, 52},
    {std::string_view("RADIO0.GFX"), std::string_view("RADIO1.GFX"), 326, 569, 52},
}};

// The button numbers the loops act on.
namespace main_button {
inline constexpr uint8_t kPreviousPage = 1;
inline constexpr uint8_t kNextPage = 2;
inline constexpr uint8_t kExit = 3;
inline constexpr uint8_t kFirstMusic = 4;  // music n is button n + 3
}  // namespace main_button

// Module n (1..3) is the library entry ModuleNames[n - 1].
inline const std::array<common::CountedString<12>, 3> ModuleNames = {
    std::string_view("KLT.001"), std::string_view("KLT.002"), std::string_view("KLT.003")};

// The information panel's box and colour.
inline constexpr uint16_t kPanelX1 = 542, kPanelY1 = 525, kPanelX2 = 779, kPanelY2 = 591;

// StartUp's steps after the checks: 800x600x256 under a black palette, KLT.PCX into the
// TargetPalette only, the mouse ranges, the six buttons in state 1, the fade-in, both fonts,
// the menu, the music (unless SoundOff; module 1 with its button in state 2), the panel when
// the command line gives its word, and last the pointer. A module that cannot be loaded ends
// the process with exit code 1 after the text screen is back.
void SetUpMainScreen(Reader& reader);

// Undoes the set-up in its order: pointer hidden, menu entries erased, buttons freed, the
// library's directory given back, the menu freed, the player stopped and the module freed
// (unless SoundOff), the fonts freed, text mode. Safe from any point of the start-up and the
// main loop: what was not built is not undone, an open article is closed first.
void ShutDown(Reader& reader);

// Before the process ends by an error while the main screen stands: the pointer's event
// routine off, the timer and keyboard interrupts given back, text mode. Does nothing the
// second time.
void RestoreTextScreen(Reader& reader);

}  // namespace reader
