// Preloaded into the built program by the fault tests, to hold it for
// three seconds at one moment (a file SHIM_MARK made when it begins): the
// n-th fsync (SHIM_SLOW_FSYNC=n), just after the first change of the
// terminal's mode (SHIM_SLOW_TCSETATTR), or just after the first write
// that holds given bytes (SHIM_SLOW_WRITE_WITH). With SHIM_NO_TMPFILE set,
// no unnamed temporary file, as where the file system or /proc lacks them.
#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

int g_fsync_calls = 0;
bool g_held = false;

OpenFunction real_open(const char* name) { return reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name)); }

int shimmed_open(const char* name, const char* path, int flags, mode_t mode) {
  if (std::getenv("SHIM_NO_TMPFILE") != nullptr && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real_open(name)(path, flags, mode);
}

mode_t mode_of(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

#define SHIMMED_OPEN(NAME)                                \
  extern "C" int NAME(const char* path, int flags, ...) { \
    va_list arguments;                                    \
    va_start(arguments, flags);                           \
    const mode_t mode = mode_of(flags, arguments);        \
    va_end(arguments);                                    \
    return shimmed_open(#NAME, path, flags, mode);        \
  }

SHIMMED_OPEN(open)
SHIMMED_OPEN(open64)

namespace {

// The moment the test waits for: the mark made, then three seconds.
void hold() {
  g_held = true;
  if (const char* mark = std::getenv("SHIM_MARK")) {
    const int made = real_open("open")(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) close(made);
  }
  timespec left{3, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" int fsync(int fd) {
  const char* slow = std::getenv("SHIM_SLOW_FSYNC");
  if (slow != nullptr && ++g_fsync_calls == std::atoi(slow)) hold();
  using FsyncFunction = int (*)(int);
  return reinterpret_cast<FsyncFunction>(dlsym(RTLD_NEXT, "fsync"))(fd);
}

extern "C" int tcsetattr(int fd, int action, const termios* mode) {
  using TcsetattrFunction = int (*)(int, int, const termios*);
  const int result = reinterpret_cast<TcsetattrFunction>(dlsym(RTLD_NEXT, "tcsetattr"))(fd, action, mode);
  if (!g_held && std::getenv("SHIM_SLOW_TCSETATTR") != nullptr) hold();
  return result;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  const ssize_t result = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"))(fd, bytes, size);
  const char* wanted = std::getenv("SHIM_SLOW_WRITE_WITH");
  if (!g_held && wanted != nullptr && result > 0 &&
      memmem(bytes, static_cast<size_t>(result), wanted, std::strlen(wanted)) != nullptr) {
    hold();
  }
  return result;
}
