// The built program run in a terminal the way a user runs it: a pane of a
// detached tmux server of its own (80 x 25 unless told), with the locale,
// TERM, environment and directory given, optionally behind another program
// that acts as a terminal (GNU screen). Keys go in with send-keys, by tmux
// key name or as raw bytes; the screen comes back with capture-pane. Every
// wait polls against a deadline; nothing sleeps for a fixed time. On
// request the pane's terminal state (stty -a, tmux's modes) is kept from
// before the run and after it, to show that the program restored it.
//
//   TmuxPane pane;
//   ASSERT_TRUE(pane.start({.cwd = dir, .env = {"TERM=linux", "LC_ALL=C"}}));
//   ASSERT_TRUE(pane.wait_for_text("Page 1/1")) << pane.capture();
//   pane.send_keys({"PageDown"});
//   pane.send_bytes("\x1b[[A");                 // F1 as the Linux console sends it
//   pane.send_text("work");                     // typed, each character as it is
//   EXPECT_EQ(pane.wait_for_exit(), 0);
//   EXPECT_EQ(columns_text(pane.row(4), 77, 1), "┓");
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tmux_harness {

using namespace std::chrono_literals;

// How long a wait goes on by default: generous, as other work shares the
// machine; a wait that succeeds returns as soon as its condition holds.
constexpr std::chrono::milliseconds WAIT_TIMEOUT = 20s;

// Polls the condition until it holds; false once the timeout has passed.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = WAIT_TIMEOUT);

// True when the named program can be run (found on PATH).
bool program_available(const std::string& name);
// Runs argv (no shell) to its end; its standard output.
std::string run_program(const std::vector<std::string>& argv);
// Starts argv (no shell) in the background, standard input and output on
// /dev/null; its process id, or -1. The caller ends it with stop_program.
int start_program(const std::vector<std::string>& argv);
void stop_program(int pid);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);
// Copies the samples of examples/ in the source tree (the .lg files and
// TITLE.DAT, never a hand-over file) into dir (made when missing).
void copy_examples(const std::filesystem::path& dir);

struct PaneRun {
  std::filesystem::path cwd;      // the program's current directory
  std::vector<std::string> args;  // its arguments
  // NAME=value: the program's whole environment besides PATH and HOME
  // (TERM, LANG, LC_ALL, the drive variables). Without a TERM here the
  // program gets the TERM of the terminal it runs in; without an
  // XDG_STATE_HOME, a directory of the pane's own.
  std::vector<std::string> env;
  // A terminal program the run goes through, as the argument list before the
  // command it runs (for example {"screen", "-c", rc}); empty: the tmux pane.
  std::vector<std::string> terminal;
  std::string program = PIKOSEL_BINARY;
  int cols = 80;
  int rows = 25;
  // Keeps stty -a of the pane and tmux's modes of it from before the program
  // starts, and stty -a from after it ends (stty_before, modes_before,
  // stty_after; modes() gives the modes now).
  bool record_terminal_state = false;
  // When set, everything the program writes to the terminal is kept in
  // this file (tmux pipe-pane), from before it starts.
  std::filesystem::path output;
};

class TmuxPane {
 public:
  TmuxPane();
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Opens the pane with the run in it; false when tmux would not start.
  bool start(const PaneRun& run);

  // The pane's text (UTF-8), one line per row, and one row of it.
  std::string capture() const;
  std::string row(int index) const;

  // Polls the screen until the condition holds; false after the timeout.
  bool wait_for(const std::function<bool(const std::string& screen)>& condition,
                std::chrono::milliseconds timeout = WAIT_TIMEOUT) const;
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = WAIT_TIMEOUT) const;

  // tmux key names ("PageDown", "F3", "Escape", "Left"): the sequences tmux,
  // as the terminal, sends for them.
  void send_keys(const std::vector<std::string>& names);
  // Bytes written to the program as they are (escape sequences of another
  // terminal, typed text).
  void send_bytes(const std::string& bytes);
  // Text typed as it is, none of it taken for a key name.
  void send_text(const std::string& text);

  // The window, and so the pane, resized as a user resizes the terminal.
  void resize(int cols, int rows);
  // The terminal closed under the program, as when its window is closed:
  // the session ends and the pane's terminal goes away.
  void close_terminal();

  // The program's exit status once it has ended; -1 after the timeout.
  int wait_for_exit(std::chrono::milliseconds timeout = WAIT_TIMEOUT) const;
  bool exited() const;

  // A tmux format expanded for the pane ("#{pane_title}").
  std::string display(const std::string& format) const;
  // The pane's modes as tmux keeps them: cursor shown, alternate screen,
  // keypad and cursor-key modes, wrap, insert, origin, mouse.
  std::string modes() const;

  // With record_terminal_state: see PaneRun; empty otherwise.
  std::string stty_before() const;
  std::string stty_after() const;
  const std::string& modes_before() const { return modes_before_; }

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  ScratchDir work_;
  std::string socket_;
  std::string modes_before_;
};

// The text of a line (UTF-8, as capture-pane gives it) that covers columns
// [col, col + width) as a UTF-8 terminal lays it out (wcwidth of C.UTF-8;
// past the line's end the columns are blank). A character that starts before
// col or runs past the last column shows as "«" or "»", so that a shifted
// cell never passes for the right one.
std::string columns_text(const std::string& line, int col, int width);
// The display width of UTF-8 text in that layout.
int text_columns(const std::string& text);

// The process of the built program under the pane's shell; -1 until it runs.
pid_t program_pid(const TmuxPane& pane);

}  // namespace tmux_harness
