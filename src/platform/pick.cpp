#include "platform/pick.h"
#include "platform/pick_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/closing_notes_output.h"
#include "platform/codeset/host_codeset.h"
#include "platform/codeset/sjis.h"
#include "platform/codeset/visible_text.h"
#include "platform/console/terminal_write.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_paths.h"
#include "platform/process/pending_write.h"

namespace {

// The run ended without a pick (Esc, the blank entry): what a picker that
// was left says, and what `f=$(pikosel -p -) || exit` stops on.
constexpr int NO_PICK_STATUS = 130;

struct Pick {
  bool requested = false;
  std::string target;             // FILE, or "-"
  int output_fd = STDOUT_FILENO;  // where "-" goes
  bool handed_over = false;
  std::string dos_path;  // what RETURN handed over, Shift-JIS
  char terminator = '\n';
};

Pick& pick() {
  static Pick instance;
  return instance;
}

bool to_standard_output() { return pick().target == "-"; }

// The length of the character at `at` that a terminal of the code set
// shows as text: a UTF-8 character that is no control in a UTF-8 locale,
// printable ASCII in any other (where a byte past ASCII may be a C1
// control, 0x9B the CSI); 0 for a byte to escape.
size_t shown_length(std::string_view text, size_t at, bool utf8) {
  return printable_length(text.substr(at), utf8 ? "UTF-8" : "ANSI_X3.4-1968");
}

// The host path as the shell's $'...' quoting writes it, the form ls uses
// on a terminal: control bytes and bytes the locale's code set cannot show
// as text as \ escapes (\a \b \t \n \v \f \r, else three octal digits). A
// path without such a byte is written as it is.
std::string escaped_for_terminal(std::string_view path, bool utf8) {
  bool plain = true;
  for (size_t at = 0; plain && at < path.size();) {
    const size_t length = shown_length(path, at, utf8);
    plain = length > 0;
    at += length;
  }
  if (plain) return std::string(path);
  std::string out = "$'";
  for (size_t at = 0; at < path.size();) {
    const auto byte = static_cast<unsigned char>(path[at]);
    const size_t length = shown_length(path, at, utf8);
    if (length > 0) {
      if (byte == '\'' || byte == '\\') out += '\\';
      out.append(path.substr(at, length));
      at += length;
      continue;
    }
    static const char LETTERS[] = "abtnvfr";
    if (byte >= 7 && byte <= 13) {
      out += '\\';
      out += LETTERS[byte - 7];
    } else {
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
      out.append(octal, sizeof octal);
    }
    ++at;
  }
  return out + "'";
}

// What goes to fd: the host path and its terminator, its bytes as the
// host holds them; on a terminal, escaped, so that a name cannot send
// sequences of its own to it.
std::string path_for(int fd, const std::string& host_path, char terminator) {
  if (::isatty(fd) == 0) return host_path + terminator;
  std::string codeset;
  const bool utf8 = locale_codeset("", &codeset) && codeset_is_utf8(codeset);
  return escaped_for_terminal(host_path, utf8) + terminator;
}

// A regular file (or none yet) is replaced whole, as the hand-over file is;
// through a link the file it leads to, so the link stays. A pipe, a
// terminal or a device (/dev/stderr, a shell's process substitution) is
// written as it is.
bool write_to_file(const std::string& target, const std::string& host_path, char terminator) {
  struct stat now {};
  if (::stat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode) && !S_ISDIR(now.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write_on_way_out(fd, path_for(fd, host_path, terminator));
    const int failure = errno;
    ::close(fd);
    if (written) pending_write_output_done();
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
  pending_write_next_commit_is_output();
  return dos_replace_host_file(path, host_path + terminator);
}

// Whether a picked DOS path names a file at all: the blank entry of an
// empty list hands over a name of blanks.
bool names_a_file(const std::string& dos_path) {
  const size_t start = dos_path.find_last_of("\\:");
  const std::string_view name = std::string_view(dos_path).substr(start == std::string::npos ? 0 : start + 1);
  return name.find_first_not_of(' ') != std::string_view::npos;
}

// The host path of the picked file: the file the DOS path finds, or, for
// a new file, the host directory joined with the name as typed (its case,
// its blanks). False with *error in the user's words.
bool picked_host_path(const std::string& dos_path, std::string* host_path, std::string* error) {
  std::string found;
  struct stat existing {};
  if (dos_host_path(dos_path.c_str(), &found) == 0 && ::lstat(found.c_str(), &existing) == 0) {
    *host_path = std::move(found);
    return true;
  }
  DosLocation dir;
  std::string name;
  if (dos_locate_parent(dos_path, &dir, &name) != 0) {
    *error = "the directory of the picked file \"" + visible_text(sjis_to_utf8(dos_path)) +
             "\" cannot be found: " + std::strerror(ENOENT);
    return false;
  }
  const std::string host_name = sjis_to_utf8(name);
  if (host_name.find('/') != std::string::npos) {
    *error = "the new file's name \"" + visible_text(host_name) + "\" holds a \"/\", which no host file name can";
    return false;
  }
  *host_path = joined(dir.host_dir(), host_name);
  return true;
}

}  // namespace

void pick_hand_over(const char* dos_path) {
  pick().dos_path = dos_path != nullptr ? dos_path : "";
  pick().handed_over = names_a_file(pick().dos_path);
  // From here the path is owed: once the hand-over file is committed, an
  // ending signal lets the run finish and deliver it, and no second one
  // ends the run before it is out.
  if (pick().requested && pick().handed_over) pending_write_output_promised();
}

void pick_set_terminator(char terminator) { pick().terminator = terminator; }

void pick_set_target(const std::string& target) {
  pick().requested = true;
  pick().target = target;
}

bool pick_requested() { return pick().requested; }

bool pick_needs_terminal() { return pick().requested && (to_standard_output() || ::isatty(STDOUT_FILENO) == 0); }

bool pick_output_open(std::string* error) {
  if (!pick().requested || !to_standard_output()) return true;
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return true;
  *error = flags < 0 ? "-p - writes the picked path to standard output, which is closed"
                     : "-p - writes the picked path to standard output, which is not open for writing";
  return false;
}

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
  if (status != 0 || !chosen.requested) return status;
  if (!chosen.handed_over) return NO_PICK_STATUS;
  std::string host_path;
  std::string error;
  if (!picked_host_path(chosen.dos_path, &host_path, &error)) {
    platform_report(error + "; nothing written to " + visible_text(chosen.target));
    return PLATFORM_ERROR;
  }
  bool written = false;
  if (to_standard_output()) {
    written = write_on_way_out(chosen.output_fd, path_for(chosen.output_fd, host_path, chosen.terminator));
    if (written) pending_write_output_done();
  } else {
    written = write_to_file(chosen.target, host_path, chosen.terminator);
  }
  if (!written) {
    const char* where = to_standard_output() ? "standard output" : nullptr;
    platform_report("cannot write the picked file's path to " +
                    (where ? std::string(where) : visible_text(chosen.target)) + ": " + std::strerror(errno));
    return PLATFORM_ERROR;
  }
  return status;
}

void pick_clear_leftovers() {
  const Pick& chosen = pick();
  if (!chosen.requested || to_standard_output()) return;
  std::string path = chosen.target;
  if (char* resolved = ::realpath(chosen.target.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  dos_clear_host_leftovers(parent_of(path));
}
