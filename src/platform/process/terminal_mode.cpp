#include "platform/process/terminal_mode.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/process/signals_held.h"

namespace {

constexpr int INPUT_FD = 0;

// Everything the handlers touch is prepared beforehand.
struct termios g_saved;
struct termios g_raw;
volatile sig_atomic_t g_saved_valid = 0;
volatile sig_atomic_t g_raw_active = 0;
// Keys typed but not yet read when a stop gave the terminal back: the
// shell would take them otherwise.
char g_kept[4096];
volatile sig_atomic_t g_kept_length = 0;

// Reads what is already waiting, never more: no read can block here.
void keep_typed_keys() {
  for (;;) {
    int waiting = 0;
    const int room = static_cast<int>(sizeof g_kept) - g_kept_length;
    if (room <= 0 || ::ioctl(INPUT_FD, FIONREAD, &waiting) != 0 || waiting <= 0) return;
    const ssize_t got = ::read(INPUT_FD, g_kept + g_kept_length, static_cast<size_t>(waiting < room ? waiting : room));
    if (got <= 0) return;
    g_kept_length = g_kept_length + static_cast<int>(got);
  }
}

// The saved mode at once and the unread input dropped: TCSAFLUSH would
// first wait for the output to drain, for ever on a terminal that does not
// read.
void restore_saved_mode() {
  ::tcsetattr(INPUT_FD, TCSANOW, &g_saved);
  ::tcflush(INPUT_FD, TCIFLUSH);
}
}  // namespace

bool terminal_raw_enter() {
  if (!g_saved_valid) {
    if (!::isatty(INPUT_FD) || ::tcgetattr(INPUT_FD, &g_saved) != 0) return false;
    g_raw = g_saved;
    g_raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // NOFLSH: a Ctrl-Z typed after a key does not throw that key away.
    g_raw.c_lflag |= ISIG | NOFLSH;
    g_raw.c_cflag |= CS8;
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    // Ctrl-\ is a key like any other: the program cannot end without
    // giving the terminal back.
    g_raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    g_saved_valid = 1;
  }
  // Marked first: a handler that runs during the change gives it back.
  g_raw_active = 1;
  if (::tcsetattr(INPUT_FD, TCSANOW, &g_raw) == 0) return true;
  g_raw_active = 0;
  return false;
}

void terminal_raw_leave() {
  if (!g_raw_active) return;
  g_raw_active = 0;
  restore_saved_mode();
}

bool terminal_raw_active() { return g_raw_active != 0; }

void terminal_restore_from_signal() {
  int saved_errno = errno;
  if (g_raw_active) restore_saved_mode();
  errno = saved_errno;
}

void terminal_restore_for_stop() {
  int saved_errno = errno;
  if (g_raw_active) {
    keep_typed_keys();
    ::tcsetattr(INPUT_FD, TCSANOW, &g_saved);
  }
  errno = saved_errno;
}

size_t terminal_take_kept_keys(char* out, size_t size) {
  // The handler that fills the room cannot come in the middle.
  const SignalsHeld held;
  size_t length = static_cast<size_t>(g_kept_length);
  if (length > size) length = size;
  std::memcpy(out, g_kept, length);
  std::memmove(g_kept, g_kept + length, static_cast<size_t>(g_kept_length) - length);
  g_kept_length = g_kept_length - static_cast<int>(length);
  return length;
}

void terminal_reenter_from_signal() {
  int saved_errno = errno;
  if (g_raw_active) ::tcsetattr(INPUT_FD, TCSANOW, &g_raw);
  errno = saved_errno;
}
