// TerminalSession: raw mode, alternate screen and mouse reports, restored on every way out.
#include "hosts/terminal/terminal_session.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace hosts {
namespace {

// Puts a terminal into raw mode with an alternate screen and gives it back whether the session
// ends by destructor, exit() or signal. The constructor saves the termios settings, fills g_state
// and installs the handlers before it calls Enter; the destructor leaves first and then puts the
// old handlers back. Handlers and session share g_state: INT, WINCH and a first TERM or HUP just
// set a flag, which the Take functions hand over and clear.
constexpr char kEnter[] =
    "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1003h\x1b[?1006h\x1b[0m\x1b[2J";
constexpr char kLeave[] =
    "\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

constexpr std::array<int, 6> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::array<int, 2> kEndSignals = {SIGTERM, SIGHUP};

// What the signal handlers need: the process-wide state of the one open session.
struct SignalState {
  volatile sig_atomic_t active = 0;  // the terminal is in the host's modes
  volatile sig_atomic_t interrupt = 0;
  volatile sig_atomic_t termination = 0;
  volatile sig_atomic_t resize = 0;
  int fd = -1;
  termios saved{};
  termios raw{};
  // Indexed by signal number: filled when a handler is installed, read back by Uninstall and
  // OnCrash.
  struct sigaction previous[NSIG]{};
  bool open = false;
  bool atexit_registered = false;
};
SignalState g_state;  // signal handlers can reach nothing else

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to do
    bytes += n;
    size -= size_t(n);
  }
}

// Async-signal-safe: write() and tcsetattr() only.
void Leave() {
  if (!g_state.active) return;
  // Cleared before the writing, so a signal that arrives in the middle of the restore does not
  // send the sequence again.
  g_state.active = 0;
  WriteAll(g_state.fd, kLeave, sizeof kLeave - 1);
  tcsetattr(g_state.fd, TCSADRAIN, &g_state.saved);
}

void Enter() {
  tcsetattr(g_state.fd, TCSADRAIN, &g_state.raw);
  WriteAll(g_state.fd, kEnter, sizeof kEnter - 1);
  g_state.active = 1;
}

void OnCrash(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  Leave();
  // SA_RESETHAND has already set the default action; this puts back the handler found at install,
  // so the repeated signal reaches that one.
  sigaction(sig, &g_state.previous[sig], nullptr);
  // A fault raised by the CPU happens again on return, now reaching the old handler;
  // one sent by kill() or raise() (abort()) is sent again.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT || sig == SIGQUIT) raise(sig);
  errno = saved_errno;
}

void OnEnd(int sig) {
  if (g_state.termination) {  // asked twice: the program did not reach a wait point
    Leave();
    // _exit() skips the atexit handlers, hence the Leave() just before. SIGTERM (15) gives exit
    // code 143.
    _exit(128 + sig);
  }
  g_state.termination = sig;
}

void OnInterrupt(int) { g_state.interrupt = 1; }
void OnResize(int) { g_state.resize = 1; }

void OnStop(int) {
  const int saved_errno = errno;
  const bool was_active = g_state.active;
  Leave();
  // SIGSTOP cannot be caught: the process stops here and goes on from the next line once it is
  // continued.
  raise(SIGSTOP);
  // Continued.
  if (was_active && g_state.open) {
    Enter();
    g_state.resize = 1;  // redraw everything
  }
  errno = saved_errno;
}

void AtExit() { Leave(); }

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal ends a poll() at once
  sigaction(sig, &sa, &g_state.previous[sig]);
}

void InstallCrash(int sig) {
  struct sigaction sa{};
  sa.sa_sigaction = OnCrash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = static_cast<int>(SA_SIGINFO | SA_RESETHAND);
  sigaction(sig, &sa, &g_state.previous[sig]);
}

void Uninstall(int sig) { sigaction(sig, &g_state.previous[sig], nullptr); }

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  if (!isatty(in_fd) || !isatty(out_fd)) throw std::runtime_error("not on a terminal");
  if (g_state.open) throw std::runtime_error("the terminal is already in use");
  termios saved{};
  if (tcgetattr(out_fd, &saved) != 0) throw std::runtime_error("cannot read the terminal modes");
  termios raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Without ISIG, Ctrl+C and Ctrl+Z arrive as the bytes 3 and 26 instead of raising signals.
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  // With VMIN and VTIME both 0, read() returns 0 at once when nothing is waiting, so Read can ask
  // again after a full buffer without blocking.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;

  // The handlers use these fields, so they are filled before the first handler is installed.
  g_state.fd = out_fd;
  g_state.saved = saved;
  g_state.raw = raw;
  g_state.interrupt = 0;
  g_state.termination = 0;
  g_state.resize = 0;
  g_state.open = true;
  // An atexit registration cannot be taken back, so it is made once per process; with no session
  // active, Leave does nothing.
  if (!g_state.atexit_registered) {
    std::atexit(AtExit);
    g_state.atexit_registered = true;
  }
  for (int sig : kCrashSignals) InstallCrash(sig);
  for (int sig : kEndSignals) Install(sig, OnEnd);
  Install(SIGINT, OnInterrupt);
  Install(SIGWINCH, OnResize);
  Install(SIGTSTP, OnStop);
  Enter();
}

TerminalSession::~TerminalSession() {
  Leave();
  for (int sig : kCrashSignals) Uninstall(sig);
  for (int sig : kEndSignals) Uninstall(sig);
  Uninstall(SIGINT);
  Uninstall(SIGWINCH);
  Uninstall(SIGTSTP);
  g_state.open = false;
}

TerminalSession::Size TerminalSession::size() const {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return {80, 25};
  return {ws.ws_col, ws.ws_row};
}

void TerminalSession::Write(const std::string& bytes) { WriteAll(out_fd_, bytes.data(), bytes.size()); }

bool TerminalSession::Read(std::string& out, int timeout_ms) {
  pollfd p{in_fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return false;
  // A hang-up counts only when no input is left, so bytes sent before it are still read.
  if (!(p.revents & POLLIN)) {
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
    return false;
  }
  bool got = false;
  char buffer[4096];
  while (true) {
    ssize_t n = read(in_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Only a first read of 0 means the end. If exactly 4096 bytes were waiting, the second read
    // also returns 0, but got is already true and hung_up_ stays false.
    if (n == 0 && !got) hung_up_ = true;  // readable, yet at its end
    if (n <= 0) break;
    out.append(buffer, size_t(n));
    got = true;
    if (size_t(n) < sizeof buffer) break;
  }
  return got;
}

void TerminalSession::Suspend() { raise(SIGTSTP); }

bool TerminalSession::TakeInterrupt() {
  bool v = g_state.interrupt;
  g_state.interrupt = 0;
  return v;
}

int TerminalSession::TakeTermination() {
  int v = g_state.termination;
  g_state.termination = 0;
  return v;
}

bool TerminalSession::TakeResize() {
  bool v = g_state.resize;
  g_state.resize = 0;
  return v;
}

}  // namespace hosts
