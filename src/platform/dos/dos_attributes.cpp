#include "platform/dos/dos_attributes.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/dos/dos_codes.h"

namespace {

// Bits a host entry may take from stored attributes; the directory and
// volume bits always follow what the entry really is.
constexpr uint8_t stored_bits = dos_attr::read_only | dos_attr::hidden | dos_attr::system | dos_attr::archive;

constexpr char stored_name[] = "user.DOSATTRIB";

// The process's current directory, canonical (empty when it cannot be
// told); it never changes.
const std::string& working_directory() {
  static const std::string directory = [] {
    char* resolved = realpath(".", nullptr);
    std::string path = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return path;
  }();
  return directory;
}

// Where an entry lies, as a path (joined into a buffer of its own, no
// allocation): entries looked up from their open directory need it for the
// stored bits alone, as getxattr has no form that starts from a directory.
class EntryPath {
 public:
  explicit EntryPath(const std::string& path) : path_(path.c_str()) {}
  EntryPath(const std::string& dir, const char* name) {
    // In the process's own directory, which the program never changes,
    // the name alone is the path: the kernel looks up one name, not all.
    if (dir == working_directory()) {
      path_ = name;
      return;
    }
    const size_t dir_length = dir == "/" ? 0 : dir.size();
    const size_t name_length = std::strlen(name);
    if (dir_length + 1 + name_length >= sizeof joined_) return;
    std::memcpy(joined_, dir.data(), dir_length);
    joined_[dir_length] = '/';
    std::memcpy(joined_ + dir_length + 1, name, name_length + 1);
    path_ = joined_;
  }
  EntryPath(const EntryPath&) = delete;
  EntryPath& operator=(const EntryPath&) = delete;
  // Null for a path longer than the host can name.
  const char* get() const { return path_; }

 private:
  const char* path_ = nullptr;
  char joined_[PATH_MAX];
};

bool fat_attributes(const EntryPath& host_path, uint8_t* out) {
  const char* path = host_path.get();
  if (path == nullptr) return false;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  uint32_t value = 0;
  const bool ok = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) == 0;
  close(fd);
  if (ok) *out = static_cast<uint8_t>(value);
  return ok;
}

bool stored_attributes(const EntryPath& host_path, uint8_t* out) {
  const char* path = host_path.get();
  if (path == nullptr) return false;
  char text[64];
  const ssize_t length = getxattr(path, stored_name, text, sizeof text - 1);
  if (length < 3) return false;
  text[length] = 0;
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text + 2, &end, 16);
  if (end == text + 2) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

// Read-only for DOS: no write access for this user, as the kernel tells
// it (access(2) decides, as it does on NFS and FUSE), or, for the
// superuser, whom no write bit holds back, no write bit at all. On a
// local file system the superuser's access follows from the mode, the
// immutable flag and the mount: one call, not two.
bool is_unwritable(int dir_fd, const char* name, const DeviceFacts& facts) {
  static const bool superuser = getuid() == 0;
  if (!superuser) return faccessat(dir_fd, name, W_OK, 0) != 0;
  if (facts.read_only) return true;
  struct statx info {};
  if (statx(dir_fd, name, AT_STATX_DONT_SYNC, STATX_MODE, &info) != 0) return true;
  if ((info.stx_mode & 0222) == 0) return true;
  if ((info.stx_attributes_mask & info.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) return true;
  return facts.kernel_decides_writes && faccessat(dir_fd, name, W_OK, 0) != 0;
}

// File systems whose superuser may write what the mode bits allow, as the
// kernel alone decides there; any other leaves it to the kernel's answer.
bool local_file_system(long type) {
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// Asked once per device for the whole process, from any thread. Never
// destroyed: a worker may ask until it is joined.
struct KnownAnswers {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::unique_ptr<const DeviceFacts>> devices;
};
KnownAnswers& g_known = *new KnownAnswers;

// The entry is `lookup` in dir_fd (AT_FDCWD: lookup is host_path).
uint8_t attributes_of(int dir_fd, const char* lookup, const EntryPath& host_path, const char* host_name,
                      bool is_directory, const DeviceFacts& facts) {
  uint8_t stored = 0;
  uint8_t attributes = is_directory ? 0 : dos_attr::archive;
  if ((facts.vfat && fat_attributes(host_path, &stored)) || stored_attributes(host_path, &stored)) {
    attributes = stored & stored_bits;
  }
  if (is_directory) {
    attributes |= dos_attr::directory;
  } else if (is_unwritable(dir_fd, lookup, facts)) {
    attributes |= dos_attr::read_only;
  }
  if (host_name[0] == '.') attributes |= dos_attr::hidden;
  return attributes;
}

}  // namespace

const DeviceFacts& dos_device_facts(dev_t device, const std::string& host_dir) {
  {
    const std::lock_guard<std::mutex> lock(g_known.mutex);
    const auto found = g_known.devices.find(device);
    if (found != g_known.devices.end()) return *found->second;
  }
  auto facts = std::make_unique<DeviceFacts>();
  struct statfs info {};
  if (statfs(host_dir.c_str(), &info) == 0) {
    facts->vfat = info.f_type == MSDOS_SUPER_MAGIC;
    facts->read_only = (info.f_flags & ST_RDONLY) != 0;
    facts->kernel_decides_writes = !local_file_system(info.f_type);
  }
  const std::lock_guard<std::mutex> lock(g_known.mutex);
  return *g_known.devices.try_emplace(device, std::move(facts)).first->second;
}

uint8_t dos_attributes_of(const std::string& host_path, const char* host_name, bool is_directory,
                          const DeviceFacts& facts) {
  return attributes_of(AT_FDCWD, host_path.c_str(), EntryPath(host_path), host_name, is_directory, facts);
}

uint8_t dos_attributes_at(int dir_fd, const std::string& host_dir, const char* host_name, bool is_directory,
                          const DeviceFacts& facts) {
  return attributes_of(dir_fd, host_name, EntryPath(host_dir, host_name), host_name, is_directory, facts);
}
