// StartUp: the reader's start-up, beginning with its four checks; the panel word and the
// mouse check.
#pragma once

namespace platform {
class Dos;
class Machine;
}  // namespace platform

namespace reader {

struct Reader;

// Exit codes of the checks.
namespace exit_code {
inline constexpr int kNoVesa = 1;
inline constexpr int kNoMouse = 2;
inline constexpr int kNoLibrary = 3;
inline constexpr int kNoConfig = 4;
}  // namespace exit_code

// True when no mouse driver answers the reset (int 33h, AX = 0) with AX = FFFFh.
bool MouseMissing(platform::Machine& machine);

// True when the first word of the command line is exactly "TRELBIX".
bool PanelWordGiven(const platform::Dos& dos);

// The checks, in order: VESA BIOS (1), mouse driver (2), KLT.LIB (3), KLT.CFG (4); the
// first that fails ends the process with its code and nothing on the screen. Then the
// configuration record is read (run-time error 100 when KLT.CFG is too short).
void StartUpChecks(Reader& reader);

// StartUp: the checks, then the main screen's set-up (SetUpMainScreen); returns with the
// pointer shown.
void StartUp(Reader& reader);

}  // namespace reader
