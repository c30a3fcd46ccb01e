// Vidprobe: tells the start batch by its exit code whether a usable VESA BIOS answers.
#pragma once

namespace platform {
class Machine;
}

namespace probe {

inline constexpr int kVesaPresent = 2;
inline constexpr int kVesaMissing = 1;

// DetectVesa exactly as the reader runs it; 2 when VesaPresent is non-zero, 1 otherwise.
// Writes nothing and leaves the video mode alone.
int ProbeExitCode(platform::Machine& machine);

// The program: ends the process with ProbeExitCode.
[[noreturn]] void RunProbe(platform::Machine& machine);

}  // namespace probe
