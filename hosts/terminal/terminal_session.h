// TerminalSession: the terminal in the host's modes while it lives, given back on every way out.
//
//   on entry  ESC[?1049h alternate screen   ESC[?7l no wrap     ESC[?25l cursor hidden
//             ESC[?1000h ESC[?1003h ESC[?1006h  mouse: buttons, all motion, SGR reports
//   on exit   the same modes off, ESC[0m, ESC[0 q default cursor, ESC[?1049l, termios back
//
// The way back is kept ready for signal handlers: a crash signal (SEGV, BUS, FPE, ILL,
// ABRT, QUIT) restores the terminal and goes on to the handler that was there before; TERM
// and HUP ask the host to end the program (a second one ends the process at once); INT
// asks it to quit; TSTP (and Ctrl+Z) restores, stops, and enters the modes again on
// continuing; WINCH marks a resize; exit() restores as well. The handlers' state is the
// process-wide state signals need, and only one session can be open at a time.
#pragma once

#include <string>

namespace hosts {

class TerminalSession {
 public:
  struct Size {
    int columns = 0, rows = 0;
  };

  // Throws std::runtime_error when `in`/`out` are not a terminal or a session is open.
  TerminalSession(int in_fd, int out_fd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  Size size() const;
  void Write(const std::string& bytes);
  // Reads what the terminal has sent, waiting up to `timeout_ms` for the first byte (0: no
  // wait). Returns false when nothing came. A signal ends the wait early.
  bool Read(std::string& out, int timeout_ms);
  // The terminal has hung up (end of input): nothing more will come.
  bool hung_up() const { return hung_up_; }
  // Ctrl+Z: the terminal back, the process stopped; on continuing the modes again.
  void Suspend();

  // Signals seen since the last call (each flag is cleared when read).
  bool TakeInterrupt();
  int TakeTermination();  // the signal number, 0 when none
  bool TakeResize();      // also set after a suspension ended

 private:
  int in_fd_, out_fd_;
  bool hung_up_ = false;
};

}  // namespace hosts
