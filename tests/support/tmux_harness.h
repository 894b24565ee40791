// The built program run in a terminal the way a user runs it: a pane of a
// detached tmux server of its own (80 x 25 unless told), with the locale,
// TERM, environment and directory given, optionally behind another program
// that acts as a terminal (GNU screen). Keys go in with send-keys, by tmux
// key name or as raw bytes; the screen comes back with capture-pane. Every
// wait polls against a deadline; nothing sleeps for a fixed time.
//
//   TmuxPane pane;
//   ASSERT_TRUE(pane.start({.cwd = dir, .env = {"TERM=linux", "LC_ALL=C"}}));
//   ASSERT_TRUE(pane.wait_for_text("Page 1/1")) << pane.capture();
//   pane.send_keys({"PageDown"});
//   pane.send_bytes("\x1b[[A");                 // F1 as the Linux console sends it
//   EXPECT_EQ(pane.wait_for_exit(), 0);
//   EXPECT_EQ(columns_text(pane.row(4), 77, 1), "┓");
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tmux_harness {

using namespace std::chrono_literals;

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

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

struct PaneRun {
  std::filesystem::path cwd;        // the program's current directory
  std::vector<std::string> args;    // its arguments
  // NAME=value: the program's whole environment besides PATH and HOME
  // (TERM, LANG, LC_ALL, the drive variables). Without a TERM here the
  // program gets the TERM of the terminal it runs in.
  std::vector<std::string> env;
  // A terminal program the run goes through, as the argument list before the
  // command it runs (for example {"screen", "-c", rc}); empty: the tmux pane.
  std::vector<std::string> terminal;
  std::string program = PIKOSEL_BINARY;
  int cols = 80;
  int rows = 25;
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
                std::chrono::milliseconds timeout = 10s) const;
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = 10s) const;

  // tmux key names ("PageDown", "F3", "Escape", "Left"): the sequences tmux,
  // as the terminal, sends for them.
  void send_keys(const std::vector<std::string>& names);
  // Bytes written to the program as they are (escape sequences of another
  // terminal, typed text).
  void send_bytes(const std::string& bytes);

  // The program's exit status once it has ended; -1 after the timeout.
  int wait_for_exit(std::chrono::milliseconds timeout = 10s) const;
  bool exited() const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  ScratchDir work_;
  std::string socket_;
};

// The text of a line (UTF-8, as capture-pane gives it) that covers columns
// [col, col + width) as a UTF-8 terminal lays it out (wcwidth of C.UTF-8;
// past the line's end the columns are blank). A character that starts before
// col or runs past the last column shows as "«" or "»", so that a shifted
// cell never passes for the right one.
std::string columns_text(const std::string& line, int col, int width);
// The display width of UTF-8 text in that layout.
int text_columns(const std::string& text);

}  // namespace tmux_harness
