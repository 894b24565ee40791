// The built program as a child under a fault: its standard input from given
// bytes (or closed), optionally as an unprivileged user and with a file size
// limit; or on a pseudo-terminal of its own, the bytes it writes kept as
// they came. Each run reports how the child ended and the processor time it
// used, so that a run that ends by spinning shows as one.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/screen_model.h"

namespace fault_child {

// The F3 key as xterm sends it: the drive search.
inline constexpr char F3[] = "\x1bOR";

using namespace std::chrono_literals;

struct ChildRun {
  std::filesystem::path cwd;
  std::vector<std::string> args;
  // NAME=value: the whole environment besides PATH.
  std::vector<std::string> env;
  std::string input;          // standard input, then its end
  bool stdin_closed = false;  // no standard input at all
  bool unprivileged = false;  // as the user nobody when run as root
  rlim_t file_size_limit = RLIM_INFINITY;
  bool ignore_file_size_signal = false;  // SIGXFSZ ignored, as shells may leave it
};

struct ChildEnd {
  // The exit status, 128 + n when signal n ended it, -1 when it did not
  // end within the time given (it is then killed).
  int status = -1;
  std::string out;         // everything it wrote to standard output
  double cpu_seconds = 0;  // user and system time of the child
};

ChildEnd run_child(const ChildRun& run, std::chrono::milliseconds timeout = 30s);

// Waits for a child started by the test itself; its status as in ChildEnd
// (-1 when it cannot be waited for).
int reap(pid_t pid);

// The user a run with `unprivileged` takes; false when there is none.
bool unprivileged_ids(uid_t* uid, gid_t* gid);
// Whether a run can be refused a write by permission bits: not root, or
// root that can become nobody and run the program as nobody (a copy staged
// where nobody can reach it). When not, *why_not says why.
bool permissions_bind(std::string* why_not);
// Hands a tree to the unprivileged user (owner of every entry), and lets
// every user pass through the directories above it up to, not including, /.
void give_to_unprivileged(const std::filesystem::path& tree);

// The program's temporary files in dir (".pikosel-..."), by name.
std::vector<std::string> leftovers(const std::filesystem::path& dir);

// The PC-98 byte stream as the screen shows it at its end.
ScreenModel screen_of(const std::string& pc98_stream);
// Every row of the screen in UTF-8, one line each.
std::string screen_text(const ScreenModel& screen);

// The program on a pseudo-terminal whose controlling terminal it is.
class PtyProgram {
 public:
  // ignore_hang_up: SIGHUP ignored from the start, as under nohup;
  // address_space: the limit of its address space (RLIMIT_AS) in bytes.
  PtyProgram(const std::filesystem::path& cwd, const std::vector<std::string>& args,
             const std::vector<std::string>& env, bool ignore_hang_up = false, rlim_t address_space = RLIM_INFINITY);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Reads until the output holds text (from byte `from` on); false when it
  // does not come within the timeout or the program ends first.
  bool wait_for_output(const std::string& text, size_t from = 0, std::chrono::milliseconds timeout = 20s);
  void type(const std::string& bytes);
  // Closes the terminal's master side: the terminal hangs up.
  void hang_up();
  // Waits for the end, reading on; the status as in ChildEnd.
  int wait_for_exit(std::chrono::milliseconds timeout = 20s);
  double cpu_seconds() const { return cpu_seconds_; }
  const std::string& output() const { return output_; }
  // The terminal's side of the pseudo-terminal (its modes can be read).
  int master() const { return master_; }

 private:
  void read_for(std::chrono::milliseconds timeout);

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  double cpu_seconds_ = 0;
  std::string output_;
};

}  // namespace fault_child
