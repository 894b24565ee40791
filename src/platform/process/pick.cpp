#include "platform/process/pick.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/codeset/sjis.h"
#include "platform/codeset/visible_text.h"
#include "platform/dos/dos.h"

namespace {

constexpr int PLATFORM_ERROR = 2;

struct Pick {
  bool requested = false;
  std::string target;             // FILE, or "-"
  int output_fd = STDOUT_FILENO;  // where "-" goes
  bool handed_over = false;
  std::string dos_path;  // what RETURN handed over, Shift-JIS
};

Pick& pick() {
  static Pick instance;
  return instance;
}

bool to_standard_output() { return pick().target == "-"; }

// Outside text in a message: control bytes become "?", so that a file name
// cannot send sequences of its own to the terminal.
std::string shown(const std::string& text) { return visible_text(text); }

void report(const std::string& message) { std::fprintf(stderr, "pikosel: %s\n", message.c_str()); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A regular file (or none yet) is replaced whole, as the hand-over file is;
// through a link the file it leads to, so the link stays. A pipe, a
// terminal or a device (/dev/stderr, a shell's process substitution) is
// written as it is.
bool write_to_file(const std::string& target, std::string_view bytes) {
  struct stat now {};
  if (::stat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode) && !S_ISDIR(now.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write_all(fd, bytes);
    const int failure = errno;
    ::close(fd);
    errno = failure;
    return written;
  }
  std::string path = target;
  struct stat link {};
  if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
  }
  return dos_replace_host_file(path, bytes);
}

}  // namespace

void pick_hand_over(const char* dos_path) {
  pick().handed_over = true;
  pick().dos_path = dos_path != nullptr ? dos_path : "";
}

void pick_set_target(const std::string& target) {
  pick().requested = true;
  pick().target = target;
}

bool pick_requested() { return pick().requested; }

bool pick_needs_terminal() { return pick().requested && (to_standard_output() || ::isatty(STDOUT_FILENO) == 0); }

bool pick_take_terminal(std::string* error) {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    *error = std::string("-p needs the controlling terminal for the screen, and /dev/tty cannot be opened: ") +
             std::strerror(errno);
    return false;
  }
  const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept < 0 || ::dup2(terminal, STDIN_FILENO) < 0 || ::dup2(terminal, STDOUT_FILENO) < 0) {
    *error = std::string("-p cannot move the screen to the terminal: ") + std::strerror(errno);
    ::close(terminal);
    return false;
  }
  ::close(terminal);
  pick().output_fd = kept;
  return true;
}

int pick_deliver(int status) {
  const Pick& chosen = pick();
  if (status != 0 || !chosen.requested || !chosen.handed_over) return status;
  std::string host_path;
  const int16_t error = dos_host_path(chosen.dos_path.c_str(), &host_path);
  if (error != 0) {
    report("the picked entry \"" + shown(sjis_to_utf8(chosen.dos_path)) + "\" names no host file (DOS error " +
           std::to_string(error) + "); nothing written to " + shown(chosen.target));
    return PLATFORM_ERROR;
  }
  // A host name is bytes, not text: it goes out as the host holds it.
  const std::string line = host_path + "\n";
  const bool written = to_standard_output() ? write_all(chosen.output_fd, line) : write_to_file(chosen.target, line);
  if (!written) {
    const char* where = to_standard_output() ? "standard output" : nullptr;
    report("cannot write the picked file's path to " + (where ? std::string(where) : shown(chosen.target)) + ": " +
           std::strerror(errno));
    return PLATFORM_ERROR;
  }
  return status;
}

void pick_reset() { pick() = Pick{}; }
