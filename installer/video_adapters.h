// VideoAdapterTable: the 30 video adapters, their match texts and VESA driver programs, and the
// recognition of the card by texts in its video BIOS.
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <string_view>

namespace installer {

class Installer;

struct VideoAdapterEntry {
  std::array<std::string_view, 3> match;  // most to least specific
  std::string_view label;                  // video menu and status box
  std::string_view driver;                 // entry of VESA.LIB and file in the magazine folder
};

inline constexpr int kVideoAdapters = 30;

// Rows 1..30 at indices 0..29.
inline constexpr std::array<VideoAdapterEntry, kVideoAdapters> VideoAdapterTable = {{
    {{"Ahead", "Ahead", "Ahead"}, "Ahead Systems", "AHEAD.EXE"},
    {{"Appian", "Appian", "Appian"}, "Appian", "APVESA.EXE"},
    {{"ATI Technologies Inc", "ATI Technologies", "ATI Tech"}, "Ati Technologies Inc (Newest Driver)", "VVESA.COM"},
    {{"ATI Technologies Inc", "ATI Technologies", "ATI Tech"}, "Ati Technologies Inc (Older Driver)", "VVESAOLD.COM"},
    {{"Boca", "Boca", "Boca"}, "Boca (SVGA10)", "TLIVESA.COM"},
    {{"Chips and Tech", "Chips & Tech", "Chips"}, "Chips and Technologies Inc. 451", "VESA451.COM"},
    {{"Chips and Tech", "Chips & Tech", "Chips"}, "Chips and Technologies Inc. 452", "VESA452.COM"},
    {{"Diamond Computer System", "Diamond", "Diamond"}, "Diamond Card with TSENG chipset (TLIVESA)", "DIAMOND1.COM"},
    {{"Diamond Computer System", "Diamond", "Diamond"}, "Diamond Card with Western Digital chipset (24XVESA)", "DIAMOND2.EXE"},
    {{"Everex", "Everex", "Everex"}, "Everex", "EVEREX.COM"},
    {{"Genoa System Corporation", "Genoa System", "Genoa"}, "Genoa System (Newest Driver)", "6VESA11D.COM"},
    {{"Genoa System Corporation", "Genoa System", "Genoa"}, "Genoa System (Older Driver)", "GENOA.COM"},
    {{"Genoa System Corporation", "Genoa System", "Genoa"}, "Genoa System (Oldest Driver)", "GENOA2.COM"},
    {{"Iris", "Iris", "Iris"}, "Iris", "IRIS.COM"},
    {{"Oak", "Oak", "Oak"}, "Oak (OTI-067 and OTI-077)", "OTI1.COM"},
    {{"Oak", "Oak", "Oak"}, "Oak (OTI-067 only)", "OTI2.COM"},
    {{"Orchid", "Orchid", "Orchid"}, "Orchid", "ORCH1.COM"},
    {{"Orchid", "Orchid", "Orchid"}, "Orchid Fahrenheit (Rev 1.x)", "ORCH2.EXE"},
    {{"Orchid", "Orchid", "Orchid"}, "Orchid Fahrenheit (Rev 2.x)", "ORCH3.EXE"},
    {{"90C11", "Paradise System", "Paradise"}, "Paradise (For Western Digital 90C11)", "VESA1C.EXE"},
    {{"90C30", "90C31", "Paradise"}, "Paradise (For Western Digital 90C30 or 90C31)", "VESA1D.EXE"},
    {{"PVGA1", "90C00", "Paradise"}, "Paradise (For Western Digital PVGA1A or 1B or 90C31)", "VESAX.EXE"},
    {{"Perfect View", "PerfectView", "Perfect"}, "Perfect View", "PV-VESA.COM"},
    {{"Sigma Designs", "Sigma", "Sigma"}, "Sigma Designs (Newest Version)", "SIGMA1.COM"},
    {{"Sigma Designs", "Sigma", "Sigma"}, "Sigma Designs (Older Version)", "SIGMA2.COM"},
    {{"Trident MicroSystems Inc.", "Trident MicroSystems", "Trident"}, "Trident MicroSystems (Newest Driver)", "TRIDENT1.EXE"},
    {{"Trident MicroSystems Inc.", "Trident MicroSystems", "Trident"}, "Trident MicroSystems (Old Driver)", "TRIDENT2.EXE"},
    {{"Trident MicroSystems Inc.", "Trident MicroSystems", "Trident"}, "Trident MicroSystems (Older Driver)", "TRIDENT3.EXE"},
    {{"Tseng Laboratories", "Tseg Lab", "Tseng"}, "Tseng Laboratories", "TSENG.COM"},
    {{"Video Seven Inc", "Video Seven", "Video Seven"}, "Video Seven", "V7VESA.COM"},
}};

// The row of a table number, or nullptr for a number outside 1..30.
inline const VideoAdapterEntry* AdapterRow(int number) {
  if (number < 1 || number > kVideoAdapters) return nullptr;
  return &VideoAdapterTable[size_t(number - 1)];
}

// The video BIOS is searched in its first 2000 bytes only.
inline constexpr uint32_t kVideoBiosSearchBytes = 2000;

// True when `text` lies wholly within the first 2000 bytes of `rom`, letters a..z folded to
// capitals on both sides.
bool FindInBytes(std::span<const uint8_t> rom, std::string_view text);

}  // namespace installer
