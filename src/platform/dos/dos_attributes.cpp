#include "platform/dos/dos_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/dos/dos.h"
#include "platform/dos/dos_paths.h"

namespace {

// Bits a host entry may take from stored attributes; the directory and
// volume bits always follow what the entry really is.
constexpr uint8_t stored_bits = dos_attr::read_only | dos_attr::hidden | dos_attr::system | dos_attr::archive;

constexpr char stored_name[] = "user.DOSATTRIB";

// Where an entry lies, as a path only when a question needs one: entries
// looked up from their open directory mostly never do.
class EntryPath {
 public:
  explicit EntryPath(const std::string& path) : path_(&path) {}
  EntryPath(const std::string& dir, const std::string& name) : dir_(&dir), name_(&name) {}
  const std::string& get() const {
    if (path_ == nullptr) {
      joined_ = joined(*dir_, *name_);
      path_ = &joined_;
    }
    return *path_;
  }

 private:
  const std::string* dir_ = nullptr;
  const std::string* name_ = nullptr;
  mutable const std::string* path_ = nullptr;
  mutable std::string joined_;
};

bool fat_attributes(const EntryPath& host_path, uint8_t* out) {
  const int fd = open(host_path.get().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  uint32_t value = 0;
  const bool ok = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) == 0;
  close(fd);
  if (ok) *out = static_cast<uint8_t>(value);
  return ok;
}

bool stored_attributes(const EntryPath& host_path, uint8_t* out) {
  char text[64];
  const ssize_t length = getxattr(host_path.get().c_str(), stored_name, text, sizeof text - 1);
  if (length < 3) return false;
  text[length] = 0;
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text + 2, &end, 16);
  if (end == text + 2) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

// Read-only for DOS: no write access for this user (access(2) decides, as
// it does on NFS and FUSE), or, for a user whom no write bit holds back,
// no write bit at all.
bool is_unwritable(int dir_fd, const std::string& name) {
  if (faccessat(dir_fd, name.c_str(), W_OK, 0) != 0) return true;
  static const bool bits_bind = getuid() != 0;
  if (bits_bind) return false;
  struct stat info {};
  return fstatat(dir_fd, name.c_str(), &info, 0) == 0 && (info.st_mode & 0222) == 0;
}

// Asked once per device for the whole process, from any thread. Never
// destroyed: a worker may ask until it is joined.
struct KnownAnswers {
  std::mutex mutex;
  std::unordered_map<uint64_t, bool> vfat_devices;
};
KnownAnswers& g_known = *new KnownAnswers;

}  // namespace

bool dos_on_vfat(dev_t device, const std::string& host_dir) {
  {
    const std::lock_guard<std::mutex> lock(g_known.mutex);
    const auto found = g_known.vfat_devices.find(device);
    if (found != g_known.vfat_devices.end()) return found->second;
  }
  struct statfs info {};
  const bool vfat = statfs(host_dir.c_str(), &info) == 0 && info.f_type == MSDOS_SUPER_MAGIC;
  const std::lock_guard<std::mutex> lock(g_known.mutex);
  g_known.vfat_devices.emplace(device, vfat);
  return vfat;
}

namespace {

// The entry is `lookup` in dir_fd (AT_FDCWD: lookup is host_path).
uint8_t attributes_of(int dir_fd, const std::string& lookup, const EntryPath& host_path, const std::string& host_name,
                      bool is_directory, bool on_vfat) {
  uint8_t stored = 0;
  uint8_t attributes = is_directory ? 0 : dos_attr::archive;
  if ((on_vfat && fat_attributes(host_path, &stored)) || stored_attributes(host_path, &stored)) {
    attributes = stored & stored_bits;
  }
  if (is_directory) {
    attributes |= dos_attr::directory;
  } else if (is_unwritable(dir_fd, lookup)) {
    attributes |= dos_attr::read_only;
  }
  if (!host_name.empty() && host_name.front() == '.') attributes |= dos_attr::hidden;
  return attributes;
}

}  // namespace

uint8_t dos_attributes_of(const std::string& host_path, const std::string& host_name, bool is_directory, bool on_vfat) {
  return attributes_of(AT_FDCWD, host_path, EntryPath(host_path), host_name, is_directory, on_vfat);
}

uint8_t dos_attributes_at(int dir_fd, const std::string& host_dir, const std::string& host_name, bool is_directory,
                          bool on_vfat) {
  return attributes_of(dir_fd, host_name, EntryPath(host_dir, host_name), host_name, is_directory, on_vfat);
}
