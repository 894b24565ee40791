// Child processes for the tests of the keyboard and the terminal: a body run
// with a given standard input, the built program run with pipes, and either
// of them run on a pseudo-terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

// Runs body in a child whose standard input gives input and then ends;
// returns the text body returned (what it observed).
std::string run_with_stdin(const std::string& input, const std::function<std::string()>& body);

struct ProgramResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the built program with arguments and extra environment variables
// ("NAME=value"; "NAME=" with nothing after it removes NAME), standard input
// from /dev/null.
ProgramResult run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// A child on a pseudo-terminal whose controlling terminal it is.
class PtyChild {
 public:
  // Starts body (its return value is the exit status) on a new terminal.
  explicit PtyChild(const std::function<int()>& body);
  // Starts the built program on a new terminal, in directory.
  PtyChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           const std::string& directory);
  ~PtyChild();

  // The terminal's mode before the child changed it.
  const struct termios& original_mode() const { return original_; }
  bool current_mode(struct termios* mode) const;
  // Waits until the terminal is in raw input (no ICANON), up to 10 s;
  // false at once when the child ends first.
  bool wait_for_raw_mode();
  // Waits until the child has written text, up to 10 s; false when it ends
  // first or never does.
  bool wait_for_output(const std::string& text);
  void type(const std::string& bytes);
  void hang_up();
  pid_t pid() const { return pid_; }
  // The terminal's side of the pseudo-terminal (its slave's name, its modes).
  int master() const { return master_; }
  // Waits for the child to end, up to 10 s, reading what it wrote; the
  // exit status, 128 + n when killed by signal n, -1 on a timeout.
  int wait_for_exit();
  // Like wait_for_exit, but gives up after timeout_ms and returns -1.
  int wait_for_exit_within(int timeout_ms);
  const std::string& output() const { return output_; }

 private:
  void start(const std::function<void()>& exec_body);
  void read_available(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  struct termios original_ = {};
  std::string output_;
  int status_ = -1;
  bool exited_ = false;
};
