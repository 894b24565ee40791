// The built selector run like a user runs it: in an 80 x 25 pane of a
// detached tmux server of its own, keys sent with send-keys, the screen
// read with capture-pane. Every wait polls the pane or a file against a
// deadline; nothing sleeps for a fixed time.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// True when tmux can be run.
bool tmux_available();

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Bytes of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Copies the sample directory examples/ of the source tree into dir.
void copy_examples(const std::filesystem::path& dir);

struct Launch {
  std::filesystem::path dir;      // host current directory of the program
  std::vector<std::string> args;  // its command line
  std::vector<std::string> env;   // NAME=value, besides the locale
};

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Opens the pane and starts the program in it once the pane's terminal
  // state has been recorded.
  void start(const Launch& run);
  // The pane's text, one line per row.
  std::string screen() const;
  // Waits until the pane shows text; false after the timeout.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // send-keys with tmux key names ("Enter", "Right", "F2"), or literal text.
  void send_keys(const std::vector<std::string>& keys);
  void send_text(const std::string& text);
  // Waits for the program to end; its exit status, or -1 after the timeout.
  int wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // stty -a of the pane before the program started and after it ended.
  std::string stty_before() const;
  std::string stty_after() const;
  // The pane's modes as tmux keeps them (cursor shown, alternate screen,
  // keypad and cursor-key modes, wrap, mouse): before and after the run.
  const std::string& modes_before() const { return modes_before_; }
  std::string modes_now() const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  TempDir work_;
  std::string socket_;
  std::string modes_before_;
};

}  // namespace e2e
