// The terminal's mode over a run on a pseudo-terminal: raw input while the
// program waits for keys, and the saved mode back however it ends.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/console_wiring.h"
#include "platform/console/render_terminal.h"
#include "platform/dos/dos.h"
#include "platform/exit.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keyboard_source.h"
#include "platform/process/signals.h"
#include "platform/process/terminal_mode.h"
#include "support/child_process.h"
#include "support/temp_drives.h"

namespace {

// Until the terminal on standard input has hung up (at most 10 s).
void wait_until_hung_up() {
  for (int tries = 0; tries < 1000; ++tries) {
    struct pollfd input = {0, POLLIN, 0};
    if (::poll(&input, 1, 10) > 0 && (input.revents & POLLHUP) != 0) return;
  }
}

// The keyboard and the console as the program sets them up, waiting for
// keys until Enter; with `after_hang_up`, the first key is asked for only
// once the terminal has hung up.
int wait_for_enter_on(bool after_hang_up) {
  ::unsetenv("ESCDELAY");
  ::setenv("TERM", "xterm", 1);
  set_key_source(nullptr);
  if (!console_open(ConsoleMode::terminal)) return 89;
  if (!terminal_raw_enter()) return 90;
  signals_install();
  if (after_hang_up) wait_until_hung_up();
  int status = 91;
  while (!kbd_input_ended()) {
    if (kbd_bios_read() == scan::enter) {
      status = 0;
      break;
    }
  }
  terminal_raw_leave();
  return status;
}

int wait_for_enter() { return wait_for_enter_on(false); }

// What the terminal console writes from a signal handler for TERM=xterm
// once it has drawn on the alternate screen (loaded once: each terminfo
// load holds memory for the rest of the run).
std::string load_farewell_bytes() {
  ::setenv("TERM", "xterm", 1);
  TerminalSequences sequences;
  if (terminfo_sequences(&sequences) != 1) sequences = ansi_sequences();
  TerminalRenderer renderer(sequences, "UTF-8", false);
  std::string bytes;
  renderer.farewell(true, &bytes);
  // The terminal's output processing (left on in raw mode) turns LF into CR LF.
  std::string on_the_wire;
  for (char c : bytes) on_the_wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return on_the_wire;
}

// xterm's smcup begins so.
const char ALTERNATE_SCREEN_ON[] = "\x1b[?1049h";

const std::string& farewell_bytes() {
  static const std::string bytes = load_farewell_bytes();
  return bytes;
}

void expect_mode_restored(const PtyChild& child) {
  struct termios now = {};
  ASSERT_TRUE(child.current_mode(&now));
  EXPECT_EQ(now.c_lflag, child.original_mode().c_lflag);
  EXPECT_EQ(now.c_iflag, child.original_mode().c_iflag);
  EXPECT_EQ(now.c_cc[VMIN], child.original_mode().c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VQUIT], child.original_mode().c_cc[VQUIT]);
}

TEST(TerminalLifecycleTest, SignalsThatEndTheProgramGiveTheTerminalBack) {
  enum class Way { type, signal };
  struct Row {
    const char* name;
    Way way;
    std::string typed;
    int signal_number;
    int status;
  };
  const std::vector<Row> rows = {
      {"Ctrl-C", Way::type, "\x03", 0, 128 + SIGINT},       {"SIGTERM", Way::signal, "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", Way::signal, "", SIGHUP, 128 + SIGHUP},    {"SIGINT", Way::signal, "", SIGINT, 128 + SIGINT},
      {"Ctrl-\\ is only a key", Way::type, "\x1c\r", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PtyChild child(wait_for_enter);
    ASSERT_TRUE(child.wait_for_raw_mode());
    // The screen is drawn (on the alternate screen) once it waits for a key.
    ASSERT_TRUE(child.wait_for_output(ALTERNATE_SCREEN_ON));
    if (row.way == Way::type) child.type(row.typed);
    if (row.way == Way::signal) ::kill(child.pid(), row.signal_number);
    EXPECT_EQ(child.wait_for_exit(), row.status);
    expect_mode_restored(child);
    // The console's farewell is the last thing written.
    if (row.status != 0) {
      const std::string& output = child.output();
      const std::string& farewell = farewell_bytes();
      ASSERT_GE(output.size(), farewell.size());
      EXPECT_EQ(output.substr(output.size() - farewell.size()), farewell);
    }
  }
}

TEST(TerminalLifecycleTest, DosExitGivesTheTerminalBackWithItsStatus) {
  PtyChild child([] {
    if (!console_open(ConsoleMode::pc98) || !terminal_raw_enter()) return 90;
    dos_exit(7);
  });
  EXPECT_EQ(child.wait_for_exit(), 7);
  expect_mode_restored(child);
}

TEST(TerminalLifecycleTest, HangUpEndsTheWait) {
  struct Row {
    const char* name;
    bool ignore_hang_up;  // as under nohup
    bool before_first_read;
    int status;
  };
  const std::vector<Row> rows = {
      {"hang-up signal", false, false, 128 + SIGHUP},
      {"SIGHUP ignored: the closed terminal ends it all the same", true, false, 128 + SIGHUP},
      // The hung-up terminal no longer answers as a terminal: the keyboard,
      // set up only now, must not take it for a file that has ended.
      {"SIGHUP ignored, hung up before the first read of a key", true, true, 128 + SIGHUP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PtyChild child([&row] {
      if (row.ignore_hang_up) ::signal(SIGHUP, SIG_IGN);
      return wait_for_enter_on(row.before_first_read);
    });
    ASSERT_TRUE(child.wait_for_raw_mode());
    child.hang_up();
    EXPECT_EQ(child.wait_for_exit(), row.status);
  }
}

// A shell with job control in miniature: runs wait_for_enter as a job in
// the foreground, and when the job stops, checks that the terminal has its
// saved mode back and continues the job in the foreground.
int run_as_job() {
  struct termios saved = {};
  ::tcgetattr(0, &saved);
  pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(0, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::_exit(wait_for_enter());
  }
  ::signal(SIGTTOU, SIG_IGN);
  ::setpgid(job, job);
  ::tcsetpgrp(0, job);
  int wait_status = 0;
  ::waitpid(job, &wait_status, WUNTRACED);
  if (!WIFSTOPPED(wait_status)) return 80;
  struct termios stopped = {};
  ::tcgetattr(0, &stopped);
  if (stopped.c_lflag != saved.c_lflag || stopped.c_iflag != saved.c_iflag) return 81;
  ::tcsetpgrp(0, job);
  ::kill(-job, SIGCONT);
  ::waitpid(job, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 82;
}

TEST(TerminalLifecycleTest, CtrlZStopsWithTheTerminalGivenBackAndResumesInRawMode) {
  PtyChild shell(run_as_job);
  ASSERT_TRUE(shell.wait_for_raw_mode());
  shell.type("\x1a");
  // Enter is typed until the resumed job, back in raw mode, takes one.
  int status = -1;
  for (int attempt = 0; attempt < 50 && status < 0; ++attempt) {
    if (!shell.wait_for_raw_mode()) break;
    shell.type("\r");
    status = shell.wait_for_exit_within(200);
  }
  if (status < 0) status = shell.wait_for_exit();
  EXPECT_EQ(status, 0);
}

TEST(TerminalLifecycleTest, CtrlZWhereJobControlCannotResumeIsIgnored) {
  // A child on a terminal of its own is an orphaned process group: no
  // shell could continue it, so it must not stop.
  PtyChild child(wait_for_enter);
  ASSERT_TRUE(child.wait_for_raw_mode());
  child.type("\x1a");
  // The stop gives the terminal back for a moment, dropping unread input;
  // Enter is typed until the child, running on in raw mode, takes one.
  int status = -1;
  for (int attempt = 0; attempt < 50 && status < 0; ++attempt) {
    ASSERT_TRUE(child.wait_for_raw_mode());
    child.type("\r");
    status = child.wait_for_exit_within(200);
  }
  EXPECT_EQ(status, 0);
  expect_mode_restored(child);
}

TEST(TerminalLifecycleTest, WaitGoesOnAfterAStopAndAResize) {
  struct Row {
    const char* name;
    std::vector<int> signals;
  };
  const std::vector<Row> rows = {
      {"stopped and continued", {SIGSTOP, SIGCONT}},
      {"resized", {SIGWINCH}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PtyChild child(wait_for_enter);
    ASSERT_TRUE(child.wait_for_raw_mode());
    for (int signal_number : row.signals) ::kill(child.pid(), signal_number);
    // Still waiting for a key in raw mode, not taken for the end of input.
    EXPECT_EQ(child.wait_for_exit_within(300), -1);
    ASSERT_TRUE(child.wait_for_raw_mode());
    child.type("\r");
    EXPECT_EQ(child.wait_for_exit(), 0);
  }
}

TEST(TerminalLifecycleTest, ProgramGivesTheTerminalBackOnEscAndOnCtrlC) {
  struct Row {
    const char* name;
    std::string typed;
    int status;
  };
  const std::vector<Row> rows = {
      {"Esc", "\x1b", 0},
      {"Ctrl-C", "\x03", 128 + SIGINT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDrives drives;
    drives.dir("A");
    PtyChild child(
        {},
        {"TERM=xterm", "PIKOSEL_CONSOLE=terminal", "PIKOSEL_DRIVE_A=" + drives.host("A"), "ESCDELAY=0", "PIKOTLIB="},
        drives.host("A"));
    ASSERT_TRUE(child.wait_for_raw_mode()) << child.output();
    child.type(row.typed);
    EXPECT_EQ(child.wait_for_exit(), row.status);
    expect_mode_restored(child);
    EXPECT_FALSE(drives.exists("A/TEMP.$$$"));
  }
}

}  // namespace
