/*
 * Runs code or the built program in a forked child and collects what it writes, through pipes or
 * through a pseudo-terminal. The pipe runners block until the child has closed its output and then
 * reap it. The terminal version keeps the child running between calls: its waiting methods all go
 * through one polling loop that both checks for the child's end and gathers output. That loop
 * records the exit status once, and later calls and the destructor rely on the record.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Returns at end of file or on an error. End of file on a pipe comes only when every write end is
// closed, so callers close their own copy before reading.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return text;
    }
  }
}

// One write may take only part of the bytes, so the rest is sent in further rounds. On an error
// the remainder is dropped without a report.
void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

// Follows the shell's convention: exit code 3 gives 3, death by signal 9 gives 128 + 9 = 137.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Changes the calling process itself, so it is called only in the child after the fork. The split
// is at the first '=', so a value may contain others; a setting without '=' removes the variable
// as well.
void apply_environment(const std::vector<std::string>& environment) {
  for (const std::string& setting : environment) {
    size_t equals = setting.find('=');
    std::string name = setting.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : setting.substr(equals + 1);
    if (value.empty()) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

[[noreturn]] void exec_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  apply_environment(environment);
  std::vector<char*> argv;
  std::string program = PIKOSEL_BINARY;
  argv.push_back(program.data());
  // argv holds pointers into these strings. All copies are made before the first pointer is taken,
  // because a growing vector would move them.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

// The child must close its copy of the write end of its own input, or body would never see end of
// file. It sends its text only after body has returned, which is why the parent writes all the
// input before it reads.
std::string run_with_stdin(const std::string& input, const std::function<std::string()>& body) {
  int to_child[2];
  int from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    ::dup2(to_child[0], 0);
    ::close(to_child[0]);
    std::string observed = body();
    write_all(from_child[1], observed);
    ::_exit(0);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  write_all(to_child[1], input);
  ::close(to_child[1]);
  std::string observed = read_all(from_child[0]);
  ::close(from_child[0]);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  // Added to the text so that a crash spoils the caller's comparison: a child killed by signal 11
  // leaves " [child ended with 139]".
  if (status_of(wait_status) != 0) observed += " [child ended with " + std::to_string(status_of(wait_status)) + "]";
  return observed;
}

ProgramResult run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  ProgramResult result;
  int out[2];
  int err[2];
  // A failure here returns the default result, with status -1 and no text.
  if (::pipe(out) != 0 || ::pipe(err) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_input = ::open("/dev/null", O_RDONLY);
    ::dup2(null_input, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    // Does not return, so the child cannot run on into the parent's part below.
    exec_program(arguments, environment);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Both pipes are small in these tests: standard error is read after the
  // program's standard output has ended.
  result.out = read_all(out[0]);
  result.err = read_all(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  // Unlike status_of, a death by signal gives -1 here. 127 means that the program could not be
  // started.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

PtyChild::PtyChild(const std::function<int()>& body) {
  start([&body] { ::_exit(body()); });
}

PtyChild::PtyChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::string& directory) {
  // The change of directory happens in the child and leaves the test's own directory alone. Status
  // 125 tells a failed chdir from a failed exec, which gives 127.
  start([&] {
    if (::chdir(directory.c_str()) != 0) ::_exit(125);
    exec_program(arguments, environment);
  });
}

// The mode is recorded before the fork, when the child cannot have changed it yet. login_tty
// starts a new session and makes the slave side its controlling terminal and its standard input,
// output and error. The parent closes its slave descriptor so that the terminal's slave side is
// not held open after the child has gone.
void PtyChild::start(const std::function<void()>& exec_body) {
  int slave = -1;
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
  ::tcgetattr(slave, &original_);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(master_);
    ::login_tty(slave);
    exec_body();
    ::_exit(126);
  }
  ::close(slave);
}

PtyChild::~PtyChild() {
  // A child already reaped is left alone, since its pid may belong to another process by now.
  // SIGKILL cannot be caught, so the wait after it ends.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyChild::current_mode(struct termios* mode) const { return master_ >= 0 && ::tcgetattr(master_, mode) == 0; }

bool PtyChild::wait_for_raw_mode() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct termios mode = {};
    if (current_mode(&mode) && (mode.c_lflag & ICANON) == 0) return true;
    // Serves as the pause between two looks at the mode, and keeps reading so that the child does
    // not block on a full terminal.
    if (wait_for_exit_within(10) >= 0 || exited_) return false;
  }
  return false;
}

// Searches everything read since the start, so text written before the call counts too. After the
// child's end it looks once more, because the last reads may have brought the text.
bool PtyChild::wait_for_output(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (output_.find(text) != std::string::npos) return true;
    if (wait_for_exit_within(10) >= 0 || exited_) return output_.find(text) != std::string::npos;
  }
  return false;
}

void PtyChild::type(const std::string& bytes) { write_all(master_, bytes); }

void PtyChild::hang_up() {
  // Closing the last descriptor of the master side hangs the terminal up.
  ::close(master_);
  master_ = -1;
}

void PtyChild::read_available(int timeout_ms) {
  // Without a terminal the time is still spent, so that the loop in wait_for_exit_within does not
  // spin.
  if (master_ < 0) {
    ::usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return;
  }
  struct pollfd watched = {master_, POLLIN, 0};
  if (::poll(&watched, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<size_t>(got));
}

// A child can be reaped only once, so the status is kept and returned to later callers. Time is
// spent in slices of 10 ms, and the last may overrun the limit a little. A timeout of 0 returns -1
// without looking, unless the end is already recorded.
int PtyChild::wait_for_exit_within(int timeout_ms) {
  if (exited_) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status_of(wait_status);
      // What it wrote last is still in the terminal.
      for (int round = 0; round < 5; ++round) read_available(0);
      return status_;
    }
    read_available(10);
  }
  return -1;
}

int PtyChild::wait_for_exit() { return wait_for_exit_within(10000); }
