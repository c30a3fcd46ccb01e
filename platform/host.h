// Host: what the emulated PC needs from the world around it (window, terminal or script).
#pragma once

#include <cstdint>

namespace platform {

class Machine;

// Where a spinning DOS program waits (see Machine::WaitPoint).
enum class WaitKind {
  InputPoll,  // int 33h functions 3/5, int 16h functions 00h/01h: one poll of the input
  Retrace,    // a 3DAh read outside the vertical retrace; deadline = start of the next one
  Delay,      // Delay(ms); deadline = its end
};

// Thrown by a host from Idle when the user closes the window or interrupts the terminal
// (Ctrl+C). A program that has a clean shutdown catches it there and ends with code 0; the
// launcher ends any other program with code 0 as well.
struct QuitRequested {};

class Host {
 public:
  virtual ~Host() = default;
  // Called at every wait point on the program's thread. The host pumps its input into the
  // machine's devices, presents what changed, and lets virtual time pass
  // (Machine::AdvanceTo). For Retrace and Delay it must reach deadline_ns before returning.
  // It may end the program by throwing platform::ProcessExit.
  virtual void Idle(Machine& machine, WaitKind kind, uint64_t deadline_ns) = 0;
};

}  // namespace platform
