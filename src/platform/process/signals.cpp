#include "platform/process/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console/console.h"
#include "platform/process/pending_write.h"
#include "platform/process/terminal_mode.h"

namespace {

volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_ending_deferred = 0;
int g_wake_pipe[2] = {-1, -1};
bool g_installed = false;

void wake() {
  if (g_wake_pipe[1] < 0) return;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(g_wake_pipe[1], &byte, 1);
}

// The console's prebuilt farewell (terminal mode), then the saved mode.
void give_terminal_back() {
  console_restore_from_signal();
  terminal_restore_from_signal();
}

void on_terminate(int signal_number) {
  // Once the hand-over file is in place the run finishes its shut-down and
  // ends with 0; a second signal, should that shut-down hang, ends it at
  // once, still with 0: the work is done.
  if (pending_write_on_ending_signal()) {
    if (g_ending_deferred) {
      give_terminal_back();
      ::_exit(0);
    }
    g_ending_deferred = 1;
    return;
  }
  give_terminal_back();
  ::_exit(128 + signal_number);
}

void on_redraw(int) {
  int saved_errno = errno;
  g_redraw = 1;
  wake();
  errno = saved_errno;
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Every handler runs alone: an exit in the middle of a stop is not torn.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  sigaddset(&action.sa_mask, SIGWINCH);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, nullptr);
}

void on_stop(int) {
  int saved_errno = errno;
  give_terminal_back();
  // Stop for real; in an orphaned process group the kernel discards the
  // stop, and the program simply carries on (Ctrl-Z is then ignored).
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &unblock, nullptr);
  set_handler(SIGTSTP, on_stop);
  terminal_reenter_from_signal();
  g_redraw = 1;
  wake();
  errno = saved_errno;
}

void on_continue(int signal_number) {
  terminal_reenter_from_signal();
  on_redraw(signal_number);
}

bool ignored_at_start(int signal_number) {
  struct sigaction current = {};
  ::sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

}  // namespace

void signals_install() {
  if (g_installed) return;
  g_installed = true;
  if (::pipe(g_wake_pipe) == 0) {
    for (int fd : g_wake_pipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (!ignored_at_start(signal_number)) set_handler(signal_number, on_terminate);
  }
  if (!ignored_at_start(SIGTSTP)) set_handler(SIGTSTP, on_stop);
  set_handler(SIGCONT, on_continue);
  set_handler(SIGWINCH, on_redraw);
  // Past a file-size limit a write is to fail like any full disk, not to
  // kill the program with the terminal still raw.
  ::signal(SIGXFSZ, SIG_IGN);
}

void end_as_hang_up() {
  pending_write_on_ending_signal();
  give_terminal_back();
  ::_exit(128 + SIGHUP);
}

int signals_wake_fd() { return g_wake_pipe[0]; }

bool signals_take_redraw() {
  if (g_wake_pipe[0] >= 0) {
    char drain[64];
    while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}
