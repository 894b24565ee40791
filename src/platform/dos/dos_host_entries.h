// One host directory as the kernel lists it: the names of the entries that
// exist for DOS and whether each is a directory, read from an open
// directory in one pass. Kept compact: a directory of 200,000 names costs
// its names and some 5 bytes an entry.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a listing is checked against: the directory itself and its times.
// The change time joins the modification time because the latter can be
// set back (touch -r, rsync -a, tar x), the former cannot.
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const DirectoryStamp& other) const {
    return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

inline int64_t nanoseconds_of(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The moments in which a change may leave a directory's times as they
// were: two ticks of the coarse clock, at least 20 ms.
int64_t unseen_change_window_ns();

// Whether a directory of this stamp had been still for a tick of the clock
// when it was read: a change within that tick may leave both times as
// they were, so such a listing is read again next time.
bool stamp_is_settled(const DirectoryStamp& stamp);

// A directory opened (O_DIRECTORY, and mode), closed however the work on
// it ends; fd is -1 when it could not be opened. path is relative to at
// unless it begins with "/".
struct OpenDirectory {
  int fd;
  explicit OpenDirectory(const char* path, int mode = O_RDONLY, int at = AT_FDCWD)
      : fd(openat(at, path, mode | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() {
    if (fd >= 0) close(fd);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
};

struct HostEntries {
  std::string names;             // each name and a NUL, in the kernel's order
  std::vector<uint32_t> starts;  // where each name begins in names
  std::vector<uint8_t> kinds;    // HostKind bits of each
  // The canonical target of each link (inside the root), by index, rising.
  std::vector<std::pair<uint32_t, std::string>> link_targets;
  // The directory is the root of a mount (a bind mount among them): the
  // same directory may be reached by another path too.
  bool mount_root = false;

  size_t size() const { return starts.size(); }
  bool has_directories() const {
    return std::any_of(kinds.begin(), kinds.end(), [](uint8_t kind) { return (kind & directory_kind) != 0; });
  }
  // Each name ends at the next one's start, less its NUL.
  std::string_view name(size_t i) const {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : names.size();
    return {names.data() + starts[i], end - starts[i] - 1};
  }
  bool is_directory(size_t i) const { return (kinds[i] & directory_kind) != 0; }
  // Where a link leads; null for a plain entry, which lies in its
  // directory under its name.
  const std::string* link_target(size_t i) const;

  static constexpr uint8_t directory_kind = 1;
  static constexpr uint8_t link_kind = 2;
};

// Reads the directory host_dir (canonical, inside the canonical root),
// open as dir_fd: its stamp from the open directory, then every entry that
// exists for DOS (a file or a directory; a link only when it leads to one
// inside the root, and never to the directory or above it). The type the
// kernel gives with each entry settles it without a look at the entry.
// False when the directory cannot be read.
bool read_host_entries(const std::string& root, const std::string& host_dir, int dir_fd, DirectoryStamp* stamp,
                       HostEntries* out);
