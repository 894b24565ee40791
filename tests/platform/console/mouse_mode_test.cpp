// The mouse in the terminal console: which terminals are asked for
// reports, the reports switched on with the screen and off on the way out,
// and terminal positions to screen cells.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console/console_wiring.h"
#include "platform/console/host_screen.h"
#include "platform/console/mouse_mode.h"
#include "platform/console/render_terminal.h"
#include "platform/console/screen_model.h"

namespace {

TEST(MouseModeTest, TerminalsThatReportTheMouseAreAsked) {
  struct Row {
    const char* name;
    MouseEnvironment environment;
    bool wanted;
  };
  // The rows fix an order of precedence. A PIKOSEL_MOUSE of "0" or "1" decides alone, and an empty
  // one counts as unset. Next, a set STY refuses, even with a TMUX value or an xterm type. After
  // that a screen type is accepted only with TMUX set, and other types by kmous or by a known
  // name.
  const Row rows[] = {
      {"xterm with kmous", {.term = "xterm-256color", .has_kmous = true}, true},
      {"any type whose terminfo has kmous", {.term = "dumb", .has_kmous = true}, true},
      {"xterm without kmous", {.term = "xterm"}, true},
      {"tmux", {.term = "tmux-256color", .tmux = "/tmp/tmux-0/default,1,0"}, true},
      {"tmux under a screen type",
       {.term = "screen-256color", .tmux = "/tmp/tmux-0/default,1,0", .has_kmous = true},
       true},
      {"tmux under a screen type, TMUX lost", {.term = "screen"}, false},
      {"rxvt", {.term = "rxvt-unicode"}, true},
      {"st", {.term = "st-256color"}, true},
      {"vt100", {.term = "vt100"}, false},
      {"dumb", {.term = "dumb"}, false},
      {"a name that begins like one", {.term = "xtermish"}, false},
      {"st only as a whole name", {.term = "stterm-like"}, false},
      {"no TERM", {}, false},
      // GNU screen holds Esc back while the mouse is reported.
      {"GNU screen", {.term = "screen", .sty = "1234.pts-0.host", .has_kmous = true}, false},
      {"GNU screen, STY lost", {.term = "screen.xterm-256color", .has_kmous = true}, false},
      {"xterm type inside GNU screen", {.term = "xterm", .sty = "1234.pts-0.host"}, false},
      {"GNU screen started in a tmux pane",
       {.term = "screen", .tmux = "/tmp/tmux-0/default,1,0", .sty = "1234.pts-0.host", .has_kmous = true},
       false},
      {"tmux started inside GNU screen",
       {.term = "tmux-256color", .tmux = "/tmp/tmux-0/default,1,0", .sty = "1234.pts-0.host"},
       false},
      {"PIKOSEL_MOUSE=1 in GNU screen", {.pikosel_mouse = "1", .term = "screen", .sty = "1.x"}, true},
      {"PIKOSEL_MOUSE=1 on an unknown type", {.pikosel_mouse = "1", .term = "vt100"}, true},
      {"PIKOSEL_MOUSE empty", {.pikosel_mouse = "", .term = "xterm"}, true},
      {"PIKOSEL_MOUSE=0", {.pikosel_mouse = "0", .term = "xterm-256color", .has_kmous = true}, false},
      {"PIKOSEL_MOUSE=0 in tmux", {.pikosel_mouse = "0", .term = "tmux", .tmux = "/tmp/t,1,0"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(mouse_reports_wanted(row.environment), row.wanted);
  }
}

// The plain ansi_sequences() send no mouse mode, as WithoutTheMouseNoModeIsSent checks, so tests
// that need reports add the on and off sequences here.
TerminalSequences with_mouse() {
  TerminalSequences seq = ansi_sequences();
  seq.mouse_on = MOUSE_REPORTS_ON;
  seq.mouse_off = MOUSE_REPORTS_OFF;
  return seq;
}

// The search resumes one character after each match, so overlapping matches count too.
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(MouseModeTest, ReportsOnWithEveryRepaintAndOffOnClose) {
  ScreenModel screen;
  screen.feed("\x1b[2JA");
  TerminalRenderer renderer(with_mouse(), "UTF-8", true);
  HostScreen host(80, 25);
  std::string out;
  renderer.render(screen, 80, 25, &out);
  // Feeding the strict host proves that the sequences are well formed and take effect; the count
  // below proves that they are sent once, which the host's flags could not show.
  host.feed(out);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  EXPECT_TRUE(host.mouse_buttons());
  EXPECT_TRUE(host.mouse_sgr());
  EXPECT_EQ(count_of(out, MOUSE_REPORTS_ON), 1u);

  // Changes alone do not ask again; a repaint (resize, SIGCONT) does.
  screen.feed("B");
  // Emptied so that the next count covers this render alone.
  out.clear();
  renderer.render(screen, 80, 25, &out);
  EXPECT_EQ(count_of(out, MOUSE_REPORTS_ON), 0u);
  renderer.invalidate();
  out.clear();
  renderer.render(screen, 80, 25, &out);
  EXPECT_EQ(count_of(out, MOUSE_REPORTS_ON), 1u);

  out.clear();
  renderer.close(25, &out);
  // The host saw only the first render, so its mouse modes are still on here and the bytes from
  // close must be what switches them off.
  host.feed(out);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  EXPECT_FALSE(host.mouse_buttons());
  EXPECT_FALSE(host.mouse_sgr());
}

TEST(MouseModeTest, WithoutTheMouseNoModeIsSent) {
  ScreenModel screen;
  screen.feed("A");
  TerminalRenderer renderer(ansi_sequences(), "UTF-8", true);
  std::string out;
  renderer.render(screen, 80, 25, &out);
  renderer.invalidate();
  renderer.render(screen, 80, 25, &out);
  renderer.close(25, &out);
  // This prefix is shared by modes 1000 and 1006, both on and off, so one search rules out all
  // four sequences. It does not match the screen switch, ?1049.
  EXPECT_EQ(out.find("\x1b[?100"), std::string::npos);
}

TEST(MouseModeTest, TerminalPositionsToScreenCells) {
  struct Row {
    const char* name;
    const char* screen_bytes;  // what the screen shows besides blanks
    int cols, rows;            // of the terminal
    int host_col, host_row;
    bool inside;
    int model_row;  // the screen row the terminal row shows
  };
  // A cursor shown on the 25th row: a terminal of 24 rows shows rows 1 to 24.
  const char* const cursor_on_last_row = "\x1b[25;1H\x1b[>5l";
  // Positions count from 0. With 24 terminal rows, the 25-row screen is shown from its first row,
  // or from its second if the cursor needs the last one: terminal row 0 is then screen row 1, and
  // 23 is 24. Where inside is false, model_row is a filler that is not compared.
  const Row rows[] = {
      {"top-left", "", 80, 25, 0, 0, true, 0},
      {"bottom-right", "", 80, 25, 79, 24, true, 24},
      {"right of the screen in a wide terminal", "", 120, 40, 80, 3, false, 0},
      {"below the screen in a tall terminal", "", 120, 40, 3, 25, false, 0},
      {"inside, in a large terminal", "", 120, 40, 13, 5, true, 5},
      {"negative", "", 80, 25, -1, 0, false, 0},
      {"terminal too small: a notice, no screen", "", 60, 20, 5, 5, false, 0},
      {"80 x 24, its last row", "", 80, 24, 5, 23, true, 23},
      {"80 x 24, below its last row", "", 80, 24, 5, 24, false, 0},
      {"80 x 24 showing rows 1-24: its first row", cursor_on_last_row, 80, 24, 5, 0, true, 1},
      {"80 x 24 showing rows 1-24: its last row", cursor_on_last_row, 80, 24, 5, 23, true, 24},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new screen and renderer for each row, so that cell_at cannot answer from the layout of an
    // earlier row.
    ScreenModel screen;
    screen.feed(row.screen_bytes);
    TerminalRenderer renderer(with_mouse(), "UTF-8", true);
    // No row expects -9, so a result that cell_at failed to set shows up in the comparisons below.
    int col = -9;
    int line = -9;
    // The mapping depends on the terminal size given to render, so before the first render even
    // the top-left position must be refused.
    EXPECT_FALSE(renderer.cell_at(row.host_col, row.host_row, &col, &line)) << "before anything is drawn";
    std::string out;
    renderer.render(screen, row.cols, row.rows, &out);
    EXPECT_EQ(renderer.cell_at(row.host_col, row.host_row, &col, &line), row.inside);
    if (row.inside) {
      EXPECT_EQ(col, row.host_col);
      EXPECT_EQ(line, row.model_row);
    }
  }
}

// The terminal console in a child whose standard output is a pipe: what
// it writes for the screen, for a stop (the handlers' farewell) and for the
// redraw after SIGCONT, with the parts marked.
std::string console_through_a_stop(const char* pikosel_mouse) {
  // out[0] is the reading end, kept by the test, and out[1] the writing end, which becomes the
  // child's standard output.
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  // The console calls take no output argument and the child changes its environment, so a separate
  // process keeps both away from the test runner.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("STY");
    ::unsetenv("TMUX");
    // A null argument removes the variable instead of emptying it, so a value set where the tests
    // are run cannot decide the result.
    if (pikosel_mouse != nullptr) ::setenv("PIKOSEL_MOUSE", pikosel_mouse, 1);
    if (pikosel_mouse == nullptr) ::unsetenv("PIKOSEL_MOUSE");
    // Any exit status but 0 makes the parent return "child failed".
    if (!console_open(ConsoleMode::terminal)) ::_exit(3);
    console_present();
    // The markers are written straight to the descriptor. Text left in a stdio buffer could come
    // out of order, and _exit would drop it.
    [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, "|stop|", 6);
    console_restore_from_signal();
    written = ::write(STDOUT_FILENO, "|continue|", 10);
    // The redraw must come after this call, as on SIGCONT: the test expects the mouse to be asked
    // for again, which changes alone do not do.
    console_invalidate();
    console_present();
    ::_exit(0);
  }
  ::close(out[1]);
  std::string bytes;
  char buffer[4096];
  // The end of the data is seen only because this process has closed its own writing end. Reading
  // comes before waitpid, since a child blocked on a full pipe would not exit.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The failure text contains no markers, so the assertions in the caller stop on it and print it.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? bytes : "child failed";
}

TEST(MouseModeTest, StopGivesTheMouseBackAndContinueAsksAgain) {
  const std::string bytes = console_through_a_stop(nullptr);
  const size_t stop = bytes.find("|stop|");
  const size_t resume = bytes.find("|continue|");
  // These must be ASSERTs: with a marker absent, its position would be npos and the substr calls
  // below would throw.
  ASSERT_NE(stop, std::string::npos) << bytes;
  ASSERT_NE(resume, std::string::npos) << bytes;
  const std::string screen = bytes.substr(0, stop);
  // Each part begins with its own marker, which cannot match a mouse sequence and so does not
  // disturb the counts.
  const std::string farewell = bytes.substr(stop, resume - stop);
  const std::string redraw = bytes.substr(resume);
  EXPECT_EQ(count_of(screen, MOUSE_REPORTS_ON), 1u);
  // The farewell must switch the reports off once and not on again, or the shell would receive
  // mouse reports while the program is stopped.
  EXPECT_EQ(count_of(farewell, MOUSE_REPORTS_OFF), 1u);
  EXPECT_EQ(count_of(farewell, MOUSE_REPORTS_ON), 0u);
  EXPECT_EQ(count_of(redraw, MOUSE_REPORTS_ON), 1u);

  const std::string without = console_through_a_stop("0");
  // Finding the last marker first proves that the child got through the stop; without it, a child
  // that failed early would also pass the check for no mouse mode.
  ASSERT_NE(without.find("|continue|"), std::string::npos) << without;
  EXPECT_EQ(without.find("\x1b[?100"), std::string::npos);
}

}  // namespace
