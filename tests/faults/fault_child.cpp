/*
 * Starts the built program as a child and reports how it ended, what it wrote and the processor
 * time it took. run_child feeds it bytes from memory and collects a pipe, while PtyProgram keeps
 * it on a pseudo-terminal that a test drives step by step. Both fork and finish in exec_program,
 * so a child that fails before the program starts shows as a status from 124 to 127: limit, user,
 * directory, exec. As root, an unprivileged run uses a staged copy of the program, which has to
 * exist before the fork.
 */
#include "fault_child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace fault_child {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const struct rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Follows the shell's convention: death by SIGHUP, signal 1, gives 129. A program that itself
// exits with 129 looks the same.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// The program as the unprivileged user runs it: a copy in a fresh directory
// that every user can enter, so that where the build tree lies (under a home
// of mode 700, say) does not matter. Made once per test program.
class StagedProgram {
 public:
  // A failure is kept in problem_ and not thrown, so callers that depend on the copy look there
  // first.
  StagedProgram() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/pikosel-staged-XXXXXX";
    // mkdtemp writes the real name over the X's in place, so afterwards pattern holds the
    // directory that was made.
    if (::mkdtemp(pattern.data()) == nullptr) {
      problem_ = "cannot make a directory " + pattern + ": " + std::strerror(errno);
      return;
    }
    dir_ = pattern;
    path_ = (dir_ / "pikosel").string();
    std::error_code error;
    fs::copy_file(PIKOSEL_BINARY, path_, error);
    // mkdtemp makes the directory with mode 0700, which would keep the other user out.
    if (error || ::chmod(dir_.c_str(), 0755) != 0 || ::chmod(path_.c_str(), 0755) != 0) {
      problem_ = "cannot copy the program to " + dir_.string();
    }
  }
  ~StagedProgram() {
    std::error_code ignored;
    // An empty dir_ means that no directory was made. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  StagedProgram(const StagedProgram&) = delete;
  StagedProgram& operator=(const StagedProgram&) = delete;

  const std::string& path() const { return path_; }
  // Empty when the copy is there; else why not.
  const std::string& problem() const { return problem_; }

 private:
  fs::path dir_;
  std::string path_;
  std::string problem_;
};

// The first call makes the copy and the end of that process removes it. A first call after a fork
// would stage a second copy in the child, which leaves by exec or _exit and so would never remove
// it.
const StagedProgram& staged_program() {
  static const StagedProgram staged;
  return staged;
}

// In the child: environment, directory, user and limits, then the program.
[[noreturn]] void exec_program(const fs::path& cwd, const std::vector<std::string>& args,
                               const std::vector<std::string>& env, bool unprivileged) {
  std::vector<std::string> strings = env;
  const char* path = std::getenv("PATH");
  strings.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  std::vector<char*> envp;
  // The pointers are taken only after the last push_back, since growing the vector could move the
  // strings.
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  const bool as_other_user = unprivileged && ::geteuid() == 0;
  std::vector<std::string> argv_strings = {as_other_user ? staged_program().path() : std::string(PIKOSEL_BINARY)};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  if (as_other_user) {
    uid_t uid = 0;
    gid_t gid = 0;
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups or its gid.
    if (!unprivileged_ids(&uid, &gid) || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
      ::_exit(125);
    }
  }
  // This comes after the change of user, so that user needs permission to enter cwd.
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

int reap(pid_t pid) {
  int wait_status = 0;
  if (::waitpid(pid, &wait_status, 0) != pid) return -1;
  return status_of(wait_status);
}

// An entry with uid 0 is refused, because permission bits would not hold such a user back. On
// false, *uid and *gid stay as they were.
bool unprivileged_ids(uid_t* uid, gid_t* gid) {
  const struct passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return false;
  *uid = entry->pw_uid;
  *gid = entry->pw_gid;
  return true;
}

bool permissions_bind(std::string* why_not) {
  // Any user but root is already held by permission bits, and *why_not is left alone.
  if (::geteuid() != 0) return true;
  uid_t uid = 0;
  gid_t gid = 0;
  if (!unprivileged_ids(&uid, &gid)) {
    *why_not = "root without a user to run as (no user nobody)";
    return false;
  }
  // Once per test program: the staged copy must start as that user (a
  // temporary directory mounted noexec, say, would refuse it).
  static const std::string refusal = [] {
    if (!staged_program().problem().empty()) return staged_program().problem();
    ChildRun probe;
    probe.cwd = "/";
    probe.args = {"--version"};
    probe.unprivileged = true;
    const ChildEnd end = run_child(probe, 10s);
    // rfind with position 0 tests for a prefix. Both the status and the version line must fit
    // before the copy counts as runnable.
    if (end.status == 0 && end.out.rfind("pikosel ", 0) == 0) return std::string();
    return "the user nobody cannot run the program staged at " + staged_program().path() + " (status " +
           std::to_string(end.status) + ")";
  }();
  *why_not = refusal;
  return refusal.empty();
}

void give_to_unprivileged(const fs::path& tree) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (::geteuid() != 0 || !unprivileged_ids(&uid, &gid)) return;
  // The iterator below does not yield tree itself, so it is handed over here. lchown changes a
  // symbolic link and not what it points to.
  if (::lchown(tree.c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << tree;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (::lchown(entry.path().c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << entry.path();
  }
  for (fs::path up = tree.parent_path(); up != up.root_path() && !up.empty(); up = up.parent_path()) {
    struct stat info {};
    // Adds only the search bit for everyone, so 0700 becomes 0711; the mask drops the file type
    // bits of st_mode. The new modes are not put back.
    if (::stat(up.c_str(), &info) == 0) ::chmod(up.c_str(), (info.st_mode & 07777) | 0111);
  }
}

ChildEnd run_child(const ChildRun& run, std::chrono::milliseconds timeout) {
  ChildEnd end;
  // The whole input lies in memory before the fork, so nobody has to feed the child while its
  // output is read, and its end of input comes right after the last byte.
  const int input = ::memfd_create("pikosel-input", MFD_CLOEXEC);
  if (input < 0 || ::write(input, run.input.data(), run.input.size()) != static_cast<ssize_t>(run.input.size()) ||
      ::lseek(input, 0, SEEK_SET) != 0) {
    ADD_FAILURE() << "cannot hold the input: " << std::strerror(errno);
    if (input >= 0) ::close(input);
    return end;
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    ::close(input);
    return end;
  }
  // Staged here, in the parent, which removes it at its end.
  if (run.unprivileged) staged_program();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (run.stdin_closed) {
      ::close(0);
    } else {
      ::dup2(input, 0);
    }
    ::dup2(out[1], 1);
    // An ignored signal stays ignored across execve, so this reaches the program.
    if (run.ignore_file_size_signal) ::signal(SIGXFSZ, SIG_IGN);
    if (run.file_size_limit != RLIM_INFINITY) {
      struct rlimit limit = {run.file_size_limit, run.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
    }
    exec_program(run.cwd, run.args, run.env, run.unprivileged);
  }
  ::close(input);
  ::close(out[1]);
  // One deadline covers both reading the output and waiting for the exit. The parent's write end
  // had to be closed first, or the read below would never see the end of the pipe.
  const Clock::time_point deadline = Clock::now() + timeout;
  bool open = true;
  while (open && Clock::now() < deadline) {
    struct pollfd ready = {out[0], POLLIN, 0};
    // Short slices let the loop check the deadline even when the child writes nothing.
    if (::poll(&ready, 1, 50) <= 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      end.out.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      open = false;
    }
  }
  ::close(out[0]);
  int wait_status = 0;
  struct rusage usage {};
  pid_t waited = 0;
  // The child may close its output well before it exits, so the end of the pipe does not count as
  // its end.
  while ((waited = ::wait4(pid, &wait_status, WNOHANG, &usage)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  // Past the deadline the status stays -1, but the output so far and the processor time are still
  // reported.
  if (waited != pid) {
    ::kill(pid, SIGKILL);
    ::wait4(pid, &wait_status, 0, &usage);
    end.cpu_seconds = seconds_of(usage);
    return end;
  }
  end.status = status_of(wait_status);
  end.cpu_seconds = seconds_of(usage);
  return end;
}

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".pikosel-", 0) == 0) names.push_back(name);
  }
  return names;
}

ScreenModel screen_of(const std::string& pc98_stream) {
  ScreenModel screen;
  screen.feed(pc98_stream);
  return screen;
}

std::string screen_text(const ScreenModel& screen) {
  std::string text;
  for (int row = 0; row < ScreenModel::ROWS; ++row) text += screen.row_utf8(row) + "\n";
  return text;
}

PtyProgram::PtyProgram(const fs::path& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
                       bool ignore_hang_up, rlim_t address_space) {
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  // forkpty makes the slave side the child's controlling terminal and its descriptors 0 to 2,
  // which is why closing the master hangs up on it.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    if (ignore_hang_up) ::signal(SIGHUP, SIG_IGN);
    const struct rlimit limit = {address_space, address_space};
    if (address_space != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(124);
    exec_program(cwd, args, env, false);
  }
  if (pid_ < 0) ADD_FAILURE() << "forkpty: " << std::strerror(errno);
  // A child started later must not inherit the master: its open copy would keep hang_up from
  // taking effect.
  if (master_ >= 0) ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyProgram::~PtyProgram() {
  // Once the child has been reaped its pid may belong to another process, so it must not be
  // signalled.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

// Does at most one read and otherwise uses up the timeout, so loops that call it do not spin, even
// after hang_up.
void PtyProgram::read_for(std::chrono::milliseconds timeout) {
  if (master_ < 0) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  struct pollfd ready = {master_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return;
  char buffer[65536];
  const ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got > 0) {
    output_.append(buffer, static_cast<size_t>(got));
  } else if (got < 0 && errno == EIO) {
    // Every slave side is closed: nothing more will come.
    std::this_thread::sleep_for(timeout);
  }
}

bool PtyProgram::wait_for_output(const std::string& text, size_t from, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // The search starts again at from each time, so text split between two reads is still found.
    if (output_.size() >= from && output_.find(text, from) != std::string::npos) return true;
    int wait_status = 0;
    struct rusage usage {};
    // A child can be reaped only once, so its status and time are stored here for wait_for_exit.
    if (!ended_ && ::wait4(pid_, &wait_status, WNOHANG, &usage) == pid_) {
      ended_ = true;
      status_ = status_of(wait_status);
      cpu_seconds_ = seconds_of(usage);
    }
    if (ended_) {
      // One last read picks up what the program wrote just before it ended.
      read_for(10ms);
      return output_.size() >= from && output_.find(text, from) != std::string::npos;
    }
    read_for(20ms);
  }
  return false;
}

void PtyProgram::type(const std::string& bytes) {
  if (master_ < 0) return;
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "typing to the terminal: " << std::strerror(errno);
  }
}

void PtyProgram::hang_up() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

// On a timeout this returns -1 and leaves the program running; the destructor kills it.
// cpu_seconds() stays 0 until the end has been seen here or in wait_for_output.
int PtyProgram::wait_for_exit(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!ended_ && Clock::now() < deadline) {
    int wait_status = 0;
    struct rusage usage {};
    if (::wait4(pid_, &wait_status, WNOHANG, &usage) == pid_) {
      ended_ = true;
      status_ = status_of(wait_status);
      cpu_seconds_ = seconds_of(usage);
      break;
    }
    // Reading on keeps the program from blocking on a full terminal buffer, which would hold up
    // its exit.
    read_for(20ms);
  }
  // What is still in the terminal's buffer.
  for (int drain = 0; drain < 5 && master_ >= 0; ++drain) read_for(5ms);
  return ended_ ? status_ : -1;
}

}  // namespace fault_child
