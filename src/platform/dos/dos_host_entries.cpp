#include "platform/dos/dos_host_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos/dos_paths.h"

namespace {

// What a directory entry is for DOS: a file, a directory, or nothing (a
// link that is broken, leads out of the root or back to the directory or
// above it; anything but a file or a directory).
enum class Found { nothing, file, directory };

Found kind_of_type(unsigned char type) {
  if (type == DT_DIR) return Found::directory;
  if (type == DT_REG) return Found::file;
  return Found::nothing;
}

// A link: where it leads, when that is a file or a directory inside root
// and not host_dir or one above it.
Found follow_link(const std::string& root, const std::string& host_dir, std::string_view name, std::string* target) {
  char* resolved = realpath(joined(host_dir, std::string(name)).c_str(), nullptr);
  if (resolved == nullptr) return Found::nothing;
  *target = resolved;
  std::free(resolved);
  struct stat info {};
  if (!lies_within(*target, root) || stat(target->c_str(), &info) != 0) return Found::nothing;
  if (S_ISDIR(info.st_mode)) return lies_within(host_dir, *target) ? Found::nothing : Found::directory;
  return S_ISREG(info.st_mode) ? Found::file : Found::nothing;
}

}  // namespace

int64_t unseen_change_window_ns() {
  static const int64_t window = [] {
    timespec tick{};
    if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) tick = {0, 10'000'000};
    return std::max<int64_t>(2 * nanoseconds_of(tick), 20'000'000);
  }();
  return window;
}

bool stamp_is_settled(const DirectoryStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The change time follows every change, the modification time's own.
  return nanoseconds_of(now) - std::max(nanoseconds_of(stamp.changed), nanoseconds_of(stamp.modified)) >
         unseen_change_window_ns();
}

const std::string* HostEntries::link_target(size_t i) const {
  if ((kinds[i] & link_kind) == 0) return nullptr;
  const auto at = std::lower_bound(link_targets.begin(), link_targets.end(), static_cast<uint32_t>(i),
                                   [](const auto& link, uint32_t index) { return link.first < index; });
  return at != link_targets.end() && at->first == i ? &at->second : nullptr;
}

bool read_host_entries(const std::string& root, const std::string& host_dir, int dir_fd, DirectoryStamp* stamp,
                       HostEntries* out) {
  struct statx info {};
  if (statx(dir_fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &info) != 0 || !S_ISDIR(info.stx_mode)) {
    return false;
  }
  stamp->device = makedev(info.stx_dev_major, info.stx_dev_minor);
  stamp->inode = info.stx_ino;
  stamp->modified = {static_cast<time_t>(info.stx_mtime.tv_sec), static_cast<long>(info.stx_mtime.tv_nsec)};
  stamp->changed = {static_cast<time_t>(info.stx_ctime.tv_sec), static_cast<long>(info.stx_ctime.tv_nsec)};
  out->mount_root = (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  alignas(dirent64) static thread_local char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(dir_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      // A file system that gives no types (some network and FUSE servers):
      // one look at the entry from the open directory.
      if (type == DT_UNKNOWN) {
        struct stat entry_info {};
        if (fstatat(dir_fd, entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISLNK(entry_info.st_mode)   ? DT_LNK
               : S_ISDIR(entry_info.st_mode) ? DT_DIR
               : S_ISREG(entry_info.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
      }
      Found found = kind_of_type(type);
      std::string target;
      if (type == DT_LNK) found = follow_link(root, host_dir, name, &target);
      if (found == Found::nothing) continue;
      const auto index = static_cast<uint32_t>(out->starts.size());
      out->starts.push_back(static_cast<uint32_t>(out->names.size()));
      out->names.append(name).push_back('\0');
      uint8_t kind = found == Found::directory ? HostEntries::directory_kind : 0;
      if (type == DT_LNK) {
        kind |= HostEntries::link_kind;
        out->link_targets.emplace_back(index, std::move(target));
      }
      out->kinds.push_back(kind);
    }
  }
  return true;
}
