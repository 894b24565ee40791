/*
 * Runs a program in a private tmux server by issuing tmux client commands and reading their
 * output. Each session owns a socket name and a work directory; the shell script that start() puts
 * in the pane leaves stty dumps and the exit status there as files, which wait_for_exit() and the
 * stty getters read back. start() has to come first, since it creates the pane the other calls
 * address. stty_after() is complete only once wait_for_exit() has seen the status file.
 */
#include "e2e/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it
// closes the string, adds an escaped quote and reopens, turning it's into 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs argv without a shell; its standard output.
std::string capture_output(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; 127 is the shell's code for a command not found.
    _exit(127);
  }
  // The parent has to drop its own write end, or read() would never report end of file after the
  // child exits.
  close(pipe_fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  // Reaps the child; its status is dropped, so callers judge a command by its output alone.
  if (pid > 0) waitpid(pid, &status, 0);
  return out;
}

const char MODES_FORMAT[] =
    "cursor=#{cursor_flag} alternate=#{alternate_on} keypad=#{keypad_flag} cursor_keys=#{keypad_cursor_flag} "
    "wrap=#{wrap_flag} insert=#{insert_flag} origin=#{origin_flag} mouse=#{mouse_any_flag}";

}  // namespace

bool tmux_available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "pikosel-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern afterwards holds the real directory name.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void copy_examples(const fs::path& dir) {
  fs::create_directories(dir);
  // Without an overwrite option, fs::copy throws if a file of the same name is already in dir.
  fs::copy(fs::path(PIKOSEL_SOURCE_DIR) / "examples", dir, fs::copy_options::recursive);
}

TmuxSession::TmuxSession() {
  static int sessions = 0;
  // The process id separates parallel test processes, the counter sessions within one: the second
  // session of process 4321 gets pikosel-e2e-4321-2.
  socket_ = "pikosel-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
  write_file(work_.path() / "tmux.conf", "set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n");
}

// work_ is destroyed only after this body, so the config file named on the command line still
// exists here.
TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", (work_.path() / "tmux.conf").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return capture_output(argv);
}

void TmuxSession::start(const Launch& run) {
  std::string program = "env LANG=C.UTF-8 LC_ALL=C.UTF-8";
  // These follow the locale settings, so an entry for LANG or LC_ALL in run.env overrides the
  // default.
  for (const std::string& setting : run.env) program += " " + shell_quote(setting);
  program += " " + shell_quote(PIKOSEL_BINARY);
  for (const std::string& arg : run.args) program += " " + shell_quote(arg);

  const fs::path& work = work_.path();
  // The pane records its terminal state, waits for a line (so that the test
  // can read the pane's modes first), runs the program, records again.
  std::string script = "stty -a > " + shell_quote((work / "stty.before").string()) + "; echo pane-ready; read line; " +
                       program + "; echo $? > " + shell_quote((work / "status.tmp").string()) + "; stty -a > " +
                       shell_quote((work / "stty.after").string()) + "; mv " +
                       shell_quote((work / "status.tmp").string()) + " " + shell_quote((work / "status").string()) +
                       "; exec sleep 600";
  setenv("TERM", "xterm-256color", 1);
  // The script is quoted a second time as a whole, because tmux hands this argument to a shell
  // that must pass it intact to sh -c.
  tmux({"new-session", "-d", "-s", "main", "-x", "80", "-y", "25", "-c", run.dir.string(),
        "sh -c " + shell_quote(script)});
  ASSERT_TRUE(wait_for_text("pane-ready")) << screen();
  modes_before_ = modes_now();
  // Enter ends the script's "read line" and lets the program start, so the modes must be read
  // before it.
  tmux({"send-keys", "-t", "main", "Enter"});
}

std::string TmuxSession::screen() const { return tmux({"capture-pane", "-p", "-t", "main"}); }

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // The screen is checked before the deadline, so even a zero timeout gets one look.
    if (screen().find(text) != std::string::npos) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

// With -l tmux does not look up key names: "Enter" is typed as five letters.
void TmuxSession::send_text(const std::string& text) { tmux({"send-keys", "-t", "main", "-l", text}); }

int TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  fs::path status = work_.path() / "status";
  for (;;) {
    // The script writes status.tmp, then stty.after, and only then renames to status, so once this
    // file exists both are complete.
    if (fs::exists(status)) return std::atoi(read_file(status).c_str());
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

std::string TmuxSession::stty_before() const { return read_file(work_.path() / "stty.before"); }
std::string TmuxSession::stty_after() const { return read_file(work_.path() / "stty.after"); }

std::string TmuxSession::modes_now() const { return tmux({"display-message", "-p", "-t", "main", MODES_FORMAT}); }

}  // namespace e2e
