/*
 * Switches standard input between the mode found at the first entry and a raw copy of it. Both are
 * kept in globals shared with the signal handlers, and an active flag makes leaving or restoring
 * do nothing unless raw input is on.
 */
#include "platform/process/terminal_mode.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int INPUT_FD = 0;

// Everything the handlers touch is prepared beforehand.
struct termios g_saved;
struct termios g_raw;
volatile sig_atomic_t g_saved_valid = 0;
volatile sig_atomic_t g_raw_active = 0;
}  // namespace

bool terminal_raw_enter() {
  if (!g_saved_valid) {
    if (!::isatty(INPUT_FD) || ::tcgetattr(INPUT_FD, &g_saved) != 0) return false;
    g_raw = g_saved;
    g_raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    g_raw.c_lflag |= ISIG;
    g_raw.c_cflag |= CS8;
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    // Ctrl-\ is a key like any other: the program cannot end without
    // giving the terminal back.
    g_raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    // Set only once both modes are complete; a later entry then reuses them instead of saving raw
    // input as the user's mode.
    g_saved_valid = 1;
  }
  if (::tcsetattr(INPUT_FD, TCSANOW, &g_raw) != 0) return false;
  g_raw_active = 1;
  return true;
}

void terminal_raw_leave() {
  if (!g_raw_active) return;
  // Cleared first, so that a SIGCONT handler running after the restore cannot switch raw input on
  // again.
  g_raw_active = 0;
  ::tcsetattr(INPUT_FD, TCSAFLUSH, &g_saved);
}

bool terminal_raw_active() { return g_raw_active != 0; }

void terminal_restore_from_signal() {
  int saved_errno = errno;
  // The flag stays set, which lets terminal_reenter_from_signal take raw input again after a stop.
  if (g_raw_active) ::tcsetattr(INPUT_FD, TCSAFLUSH, &g_saved);
  errno = saved_errno;
}

void terminal_reenter_from_signal() {
  int saved_errno = errno;
  if (g_raw_active) ::tcsetattr(INPUT_FD, TCSANOW, &g_raw);
  errno = saved_errno;
}
