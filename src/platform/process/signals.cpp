#include "platform/process/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console/console_wiring.h"
#include "platform/console/terminal_write.h"
#include "platform/process/pending_write.h"
#include "platform/process/terminal_mode.h"

namespace {

// The signals whose default action ends the process and that a program can
// catch (SIGXFSZ is ignored instead: a write past a file-size limit fails
// like a full disk). The real-time signals are added at install.
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSYS,  SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGSEGV,   SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,
};

volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_ending_deferred = 0;
int g_wake_pipe[2] = {-1, -1};
bool g_installed = false;
// The action each ending signal had before the program's own, to end by:
// the default, or a handler of the runtime (a sanitizer's report).
struct sigaction g_ending_action[NSIG];

void wake() {
  if (g_wake_pipe[1] < 0) return;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(g_wake_pipe[1], &byte, 1);
}

// The terminal as the user had it, in steps: the console's prebuilt
// farewell (attributes, cursor, the user's screen), then the saved mode.
void give_terminal_back() {
  console_restore_from_signal();
  terminal_restore_from_signal();
}

// Raised again under the action it had before, the signal ends the
// process the way it would have without the program's handler.
[[noreturn]] void end_by_signal(int signal_number) {
  ::sigaction(signal_number, &g_ending_action[signal_number], nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

// A fault of the program's own: a handler that returns meets it again.
bool is_crash(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE || signal_number == SIGILL ||
         signal_number == SIGABRT || signal_number == SIGTRAP || signal_number == SIGSYS;
}

void on_ending_signal(int signal_number) {
  // Once a file is committed the run finishes its shut-down, the promised
  // path delivered too, and ends with 0; the signal only keeps it from
  // waiting on the terminal. A second one, should that shut-down hang once
  // the work is done, ends it at once, still with 0, and so does a crash
  // then. Before the commit, the signal ends the run, its unfinished file
  // removed.
  if (pending_write_on_ending_signal()) {
    if ((g_ending_deferred || is_crash(signal_number)) && pending_write_work_done()) {
      give_terminal_back();
      ::_exit(0);
    }
    if (!is_crash(signal_number)) {
      g_ending_deferred = 1;
      terminal_writes_hurry();
      return;
    }
  }
  give_terminal_back();
  end_by_signal(signal_number);
}

void on_redraw(int) {
  int saved_errno = errno;
  g_redraw = 1;
  wake();
  errno = saved_errno;
}

// Every handler runs alone: an exit in the middle of a stop is not torn.
void block_handled_signals(sigset_t* mask) {
  sigemptyset(mask);
  for (int signal_number : ENDING_SIGNALS) sigaddset(mask, signal_number);
  for (int signal_number : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(mask, signal_number);
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  block_handled_signals(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, nullptr);
}

void on_stop(int) {
  int saved_errno = errno;
  console_restore_from_signal();
  terminal_restore_for_stop();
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

void catch_ending_signal(int signal_number) {
  if (signal_number <= 0 || signal_number >= NSIG) return;
  ::sigaction(signal_number, nullptr, &g_ending_action[signal_number]);
  if (g_ending_action[signal_number].sa_handler == SIG_IGN) return;
  set_handler(signal_number, on_ending_signal);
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
  for (int signal_number : ENDING_SIGNALS) catch_ending_signal(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) catch_ending_signal(signal_number);
  if (!ignored_at_start(SIGTSTP)) set_handler(SIGTSTP, on_stop);
  set_handler(SIGCONT, on_continue);
  set_handler(SIGWINCH, on_redraw);
  ::signal(SIGXFSZ, SIG_IGN);
}

void end_as_hang_up() {
  sigset_t all;
  block_handled_signals(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  pending_write_on_ending_signal();
  give_terminal_back();
  // A hang-up ignored at start (nohup) cannot end the program: the terminal
  // is gone all the same, so it ends by the default action.
  if (g_ending_action[SIGHUP].sa_handler == SIG_IGN || ignored_at_start(SIGHUP)) {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    g_ending_action[SIGHUP] = default_action;
  }
  end_by_signal(SIGHUP);
}

int signals_wake_fd() { return g_wake_pipe[0]; }

void signals_wake() { wake(); }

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
