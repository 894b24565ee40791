#include "platform/dos/dos_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos/dos.h"

namespace {

// Bits a host entry may take from stored attributes; the directory and
// volume bits always follow what the entry really is.
constexpr uint8_t stored_bits = dos_attr::read_only | dos_attr::hidden | dos_attr::system | dos_attr::archive;

bool fat_attributes(const std::string& host_path, uint8_t* out) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  uint32_t value = 0;
  const bool ok = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) == 0;
  close(fd);
  if (ok) *out = static_cast<uint8_t>(value);
  return ok;
}

bool stored_attributes(const std::string& host_path, uint8_t* out) {
  char text[64];
  const ssize_t length = getxattr(host_path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  if (length < 3) return false;
  text[length] = 0;
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text + 2, &end, 16);
  if (end == text + 2) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

// Read-only for DOS: no write bit at all, or no write access for this user.
bool is_unwritable(const std::string& host_path) {
  struct stat info {};
  if (stat(host_path.c_str(), &info) != 0) return false;
  return (info.st_mode & 0222) == 0 || access(host_path.c_str(), W_OK) != 0;
}

}  // namespace

bool dos_on_vfat(const std::string& host_dir) {
  struct statfs info {};
  return statfs(host_dir.c_str(), &info) == 0 && info.f_type == MSDOS_SUPER_MAGIC;
}

uint8_t dos_attributes_of(const std::string& host_path, const std::string& host_name, bool is_directory,
                          bool on_vfat) {
  uint8_t stored = 0;
  uint8_t attributes = is_directory ? 0 : dos_attr::archive;
  if ((on_vfat && fat_attributes(host_path, &stored)) || stored_attributes(host_path, &stored)) {
    attributes = stored & stored_bits;
  }
  if (is_directory) {
    attributes |= dos_attr::directory;
  } else if (is_unwritable(host_path)) {
    attributes |= dos_attr::read_only;
  }
  if (!host_name.empty() && host_name.front() == '.') attributes |= dos_attr::hidden;
  return attributes;
}
