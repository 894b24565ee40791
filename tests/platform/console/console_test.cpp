#include "platform/console/console.h"
#include "platform/console/console_wiring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <functional>
#include <string>

#include "host_screen.h"
#include "platform/console/screen_model.h"
#include "platform/testing.h"
#include "support/child_process.h"

namespace {

using test_platform::bytes;
using test_platform::screen;

TEST(TestConsole, LogsTheSystemsBytesAndFeedsTheDevice) {
  test_platform::use_test_console();
  con_write("\x1b[3;5H");
  con_puts("ab");
  con_putc('c');
  con_printf("%d/%d", 1, 2);
  // The log holds the bytes as written; the device sees LF as CR LF.
  EXPECT_EQ(bytes(), "\x1b[3;5Hab\nc1/2");
  // The move is one-based, row first, while text_utf8 takes a zero-based column, row and count:
  // ESC[3;5H puts "ab" at column 4 of row 2. The line feed of con_puts brings 'c' to column 0 of
  // row 3.
  EXPECT_EQ(screen().text_utf8(4, 2, 2), "ab");
  EXPECT_EQ(screen().text_utf8(0, 3, 4), "c1/2");
  EXPECT_EQ(screen().cursor_col(), 4);
  EXPECT_EQ(screen().cursor_row(), 3);
}

TEST(TestConsole, UseStartsAfreshAndClearBytesKeepsTheScreen) {
  test_platform::use_test_console();
  con_write("\x1b[>5hxyz");
  test_platform::clear_bytes();
  con_write("w");
  EXPECT_EQ(bytes(), "w");
  EXPECT_EQ(screen().text_utf8(0, 0, 4), "xyzw");
  test_platform::use_test_console();
  EXPECT_EQ(bytes(), "");
  EXPECT_EQ(screen().text_utf8(0, 0, 4), "    ");
  // Starting afresh also undoes the hidden cursor of ESC[>5h, not just the text.
  EXPECT_TRUE(screen().cursor_visible());
}

TEST(TestConsole, PrintfOfLongTextIsWhole) {
  test_platform::use_test_console();
  const std::string long_text(300, 'x');
  // 300 characters and two brackets: the result counts the whole text.
  EXPECT_EQ(con_printf("<%s>", long_text.c_str()), 302);
  EXPECT_EQ(bytes(), "<" + long_text + ">");
}

// Runs body in a child whose standard output is a pipe, and returns what
// it wrote.
std::string output_of_child(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  // Text still buffered here would be copied by fork and come out of the pipe ahead of the body's
  // own output.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    body();
    // _exit skips the test program's exit handlers, but it does not flush stdio either.
    std::fflush(stdout);
    _exit(0);
  }
  // read reports the end only when no write end is open, so the parent gives up its own first.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Reaped after the pipe is drained: waiting first could hang with a child blocked on a full
  // pipe.
  waitpid(pid, &status, 0);
  return out;
}

TEST(Pc98Console, WritesTheBytesWithLineFeedsAsCrLf) {
  const std::string out = output_of_child([] {
    // Opening drops a sink installed before: the bytes go out again.
    test_platform::use_test_console();
    console_open(ConsoleMode::pc98);
    con_write("\x1b[>1h\x1b[2J");
    con_puts("\x86\x52\x86\xA3");
    con_printf("Page %d/%d\n\n", 1, 2);
    con_putc('\n');
    con_putc(0x07);
    console_close();
  });
  EXPECT_EQ(out, "\x1b[>1h\x1b[2J\x86\x52\x86\xA3\r\nPage 1/2\r\n\r\n\r\n\x07");
}

TEST(Pc98Console, EverythingIsOutBeforeAWait) {
  const std::string out = output_of_child([] {
    console_open(ConsoleMode::pc98);
    con_write("abc");
    console_present();
    // Leave without any flush of our own: only what present wrote is out.
    _exit(0);
  });
  EXPECT_EQ(out, "abc");
}

// On a terminal that reads, the stream comes whole and unchanged: what waits
// past the buffer's size, what goes at a wait and what is left for the end.
TEST(Pc98Console, ATerminalThatReadsGetsEveryByteAsWritten) {
  std::string line;
  for (int c = 0x20; c < 0x7f; ++c) line += static_cast<char>(c);
  line += "\x1b[7m\x86\x52\x86\xA3\x8A\xBF\x1b[m\x07";
  std::string written;
  std::string expected;
  for (int i = 0; i < 1500; ++i) {
    written += line + "\n";
    expected += line + "\r\n";
  }
  const std::string tail = "\x1b[>5l\x1b[m\x1b[>1l\n\x1b[24;1H";
  PtyChild child([&] {
    termios raw{};
    ::tcgetattr(STDOUT_FILENO, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
    console_open(ConsoleMode::pc98);
    con_write(written.c_str());
    console_present();
    con_write(written.c_str());
    con_write(tail.c_str());
    console_close();
    return 0;
  });
  ASSERT_EQ(child.wait_for_exit(), 0);
  std::string out = child.output();
  // What the terminal still holds once the child is gone.
  char buffer[4096];
  for (pollfd ready{child.master(), POLLIN, 0}; ::poll(&ready, 1, 1000) > 0;) {
    const ssize_t got = ::read(child.master(), buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  ASSERT_EQ(out.size(), 2 * expected.size() + tail.size() + 1);
  EXPECT_EQ(out, expected + expected + "\x1b[>5l\x1b[m\x1b[>1l\r\n\x1b[24;1H");
}

// The whole terminal sink: bytes of the system in, the host terminal's
// sequences out on standard output, through terminfo and the locale; the
// run on the alternate screen, and the user's screen back at the end.
TEST(TerminalConsole, DrawsTheSystemsScreenAndLeavesTheTerminalUsable) {
  const std::string out = output_of_child([] {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    if (!console_open(ConsoleMode::terminal)) _exit(3);
    con_write("\x1b[>1h\x1b[>5h\x1b[37m\x1b[2J\x1b[5;1H\x1b[36m\x86\x52\x86\xA3\x86\x56");
    con_puts("");
    con_write("\x1b[24;2H\x1b[37;7m\xB6\xDA\xDD\xC4\x1b[m \x8A\xBF\x07");
    console_present();
    con_write("\x1b[>5l\x1b[m\x1b[>1l\x1b[24;1H");
    console_close();
  });
  HostScreen host(80, 30);
  // A shell line goes in first, so that the normal screen has text and a cursor position to bring
  // back: row 1, column 0.
  host.feed("$ pikosel\r\n");
  host.feed(out);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  EXPECT_FALSE(host.on_alternate_screen());
  EXPECT_EQ(host.left_alternate_text(0, 4, 5), "┏━━┓ ");
  // Seven columns hold six characters: four half-width kana, a space and a kanji two columns wide.
  EXPECT_EQ(host.left_alternate_text(1, 23, 7), "ｶﾚﾝﾄ 漢");
  EXPECT_EQ(host.bells(), 1);
  // The user's screen as it was, the cursor where the shell left it.
  EXPECT_EQ(host.text(0, 0, 10), "$ pikosel ");
  EXPECT_EQ(host.text(0, 4, 5), "     ");
  EXPECT_TRUE(host.cursor_visible());
  EXPECT_EQ(host.cursor_row(), 1);
  EXPECT_EQ(host.cursor_col(), 0);
}

// A fatal stop's message, written at the cursor, is written again on the
// user's screen, in the locale's code set, so that it stays readable.
TEST(TerminalConsole, FatalStopLeavesItsMessageOnTheUsersScreen) {
  const std::string out = output_of_child([] {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (!console_open(ConsoleMode::terminal)) _exit(3);
    con_write("\x1b[>5h\x1b[2J\x1b[3;10HLIST");
    console_present();
    con_write("\x1b[2J\x1b[33m");
    con_puts("\x8E\x9F\x82\xCC\x8D\x73 heading");
    con_puts("");
    con_puts("  2 line");
    con_write("\x1b[>5l\x1b[m");
    console_close(CloseKind::keep_message);
  });
  HostScreen host(80, 30);
  host.feed("$ pikosel\r\n");
  host.feed(out);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  EXPECT_FALSE(host.on_alternate_screen());
  EXPECT_EQ(host.text(0, 0, 10), "$ pikosel ");
  // Three wide characters take 6 columns and " heading" takes 8, hence 14. The message starts
  // where the cursor stood before the alternate screen, and its three lines, the empty one
  // included, leave the cursor on row 4.
  EXPECT_EQ(host.text(0, 1, 14), "次の行 heading");
  EXPECT_EQ(host.text(0, 2, 10), std::string(10, ' '));
  EXPECT_EQ(host.text(0, 3, 10), "  2 line  ");
  EXPECT_EQ(host.cursor_row(), 4);
  EXPECT_EQ(host.cursor_col(), 0);
  EXPECT_EQ(host.text(0, 4, 10), std::string(10, ' '));
}

void set_size(int fd, int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(fd, TIOCSWINSZ, &size);
}

// Every present reads the terminal's size again: a terminal too small gets
// the notice, and the screen once it is large enough.
TEST(TerminalConsole, FollowsTheSizeOfARealTerminal) {
  // A pipe has no window size, so this needs a pseudo-terminal. grantpt and unlockpt come before
  // the slave is opened.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    tcgetattr(slave, &mode);
    // Raw mode turns off output processing, which could otherwise turn LF into CR LF on the way to
    // the master.
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    dup2(slave, STDOUT_FILENO);
    close(master);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    set_size(STDOUT_FILENO, 60, 20);
    if (!console_open(ConsoleMode::terminal)) _exit(3);
    con_write("\x1b[>5h\x1b[2J\x1b[3;5HHELLO");
    console_present();
    set_size(STDOUT_FILENO, 80, 25);
    console_present();
    _exit(0);
  }
  std::string out;
  char buffer[4096];
  while (true) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Once the child's slave descriptors are closed, read gives 0 or, on Linux, fails with EIO;
      // both mean the end of the output.
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const size_t notice = out.find("Terminal 60x20 is too small: pikosel needs 80x24");
  EXPECT_NE(notice, std::string::npos);
  HostScreen host(80, 25);
  // Replayed from the notice on, so that its text lands at the top left of a fresh host. The
  // blanks expected there show that the second present erased it.
  host.feed(out.substr(notice));
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  EXPECT_EQ(host.text(0, 0, 10), std::string(10, ' '));
  EXPECT_EQ(host.text(4, 2, 5), "HELLO");
}

TEST(TerminalConsole, SignalRestoreGivesTheUsersScreenBack) {
  const std::string out = output_of_child([] {
    setenv("TERM", "xterm-256color", 1);
    if (!console_open(ConsoleMode::terminal)) _exit(3);
    con_write("\x1b[>5h\x1b[35;7mX");
    console_present();
    console_restore_from_signal();
    _exit(0);
  });
  HostScreen host(80, 30);
  host.feed("$ ");
  host.feed(out);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  EXPECT_FALSE(host.on_alternate_screen());
  EXPECT_EQ(host.left_alternate_text(0, 0, 1), "X");
  EXPECT_EQ(host.text(0, 0, 3), "$  ");
  EXPECT_TRUE(host.cursor_visible());
  EXPECT_EQ(host.cursor_row(), 0);
  EXPECT_EQ(host.cursor_col(), 2);
  // One more character makes the current attributes visible: the colour and reverse of ESC[35;7m
  // must not reach what the shell prints next.
  host.feed("y");
  EXPECT_FALSE(host.cell(2, 0).reverse);
  EXPECT_EQ(host.cell(2, 0).fg, -1);
}

TEST(TerminalConsole, TerminalThatCannotPlaceTheCursorIsRefused) {
  const std::string out = output_of_child([] {
    setenv("TERM", "dumb", 1);
    std::string error;
    console_open(ConsoleMode::pc98);
    // Tried over an open pc98 console: the refusal returns false, fills in the error and leaves
    // the old mode in force, hence the 0 and the 1 around the message.
    const bool opened = console_open(ConsoleMode::terminal, &error);
    std::printf("%d %s %d", opened, error.c_str(), console_mode() == ConsoleMode::pc98);
  });
  EXPECT_EQ(out, "0 terminal type 'dumb' cannot place the cursor 1");
}

TEST(ConsoleMode, ChosenFromTheVariableAndTheOutput) {
  struct Case {
    const char* value;
    bool is_terminal;
    bool ok;
    ConsoleMode mode;
  };
  // A value refused leaves the mode as it was; its row's mode is not read.
  const Case cases[] = {
      {nullptr, true, true, ConsoleMode::terminal},  {nullptr, false, true, ConsoleMode::pc98},
      {"", true, true, ConsoleMode::terminal},       {"", false, true, ConsoleMode::pc98},
      {"pc98", true, true, ConsoleMode::pc98},       {"terminal", false, true, ConsoleMode::terminal},
      {"PC98", true, false, ConsoleMode::pc98},      {"test", true, false, ConsoleMode::pc98},
      {"terminal ", true, false, ConsoleMode::pc98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.value ? c.value : "(unset)") << " tty " << c.is_terminal);
    for (const ConsoleMode before : {ConsoleMode::pc98, ConsoleMode::terminal}) {
      ConsoleMode mode = before;
      EXPECT_EQ(console_mode_from(c.value, c.is_terminal, &mode), c.ok);
      EXPECT_EQ(mode, c.ok ? c.mode : before);
    }
  }
}

}  // namespace
