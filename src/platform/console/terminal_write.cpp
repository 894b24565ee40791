#include "platform/console/terminal_write.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int64_t WAY_OUT_NS = 1'000'000'000;

// 0 until the way out begins.
int64_t g_way_out_end = 0;
volatile sig_atomic_t g_hurried = 0;

// Every byte, blocking, to what is no terminal (a pipe, a file).
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void way_out_begin() { g_way_out_end = monotonic_ns() + WAY_OUT_NS; }

int64_t way_out_deadline() { return g_way_out_end != 0 ? g_way_out_end : monotonic_ns() + WAY_OUT_NS; }

void terminal_writes_hurry() { g_hurried = 1; }

bool write_within(int fd, std::string_view bytes, int64_t deadline_ns) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int64_t left_ns = deadline_ns - monotonic_ns();
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left_ns <= 0 || g_hurried) return false;
    // A signal ends the wait early (poll is never restarted): the loop then
    // sees whether the writes were hurried.
    pollfd out{fd, POLLOUT, 0};
    ::poll(&out, 1, static_cast<int>(left_ns / 1'000'000) + 1);
  }
  return true;
}

void write_farewell(int fd, std::string_view screen, std::string_view farewell, int64_t deadline_ns) {
  if (write_within(fd, screen, deadline_ns) && write_within(fd, farewell, deadline_ns)) return;
  // What the terminal has not read is of no use now; the farewell then
  // comes first when it reads again.
  ::tcflush(fd, TCOFLUSH);
  write_within(fd, farewell, deadline_ns);
}

int open_nonblocking_terminal(int fd) {
  if (::isatty(fd) == 0) return -1;
  char name[256];
  if (::ttyname_r(fd, name, sizeof name) != 0) return -1;
  return ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool write_on_way_out(int fd, std::string_view bytes, int64_t deadline_ns) {
  if (bytes.empty()) return true;
  if (::isatty(fd) == 0) return write_all(fd, bytes);
  const int terminal = open_nonblocking_terminal(fd);
  if (terminal >= 0) {
    const bool written = write_within(terminal, bytes, deadline_ns);
    ::close(terminal);
    return written;
  }
  // No second description to be had: this one, non-blocking for the while.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return write_all(fd, bytes);
  const bool written = write_within(fd, bytes, deadline_ns);
  ::fcntl(fd, F_SETFL, flags);
  return written;
}
