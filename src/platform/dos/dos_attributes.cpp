#include "platform/dos/dos_attributes.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/msdos_fs.h>
#include <linux/securebits.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// What the extended attribute names of an entry tell: whether it stores DOS
// attributes, and whether anything but its mode may decide who writes it
// (an access control list, a security label). Most entries have none, and
// then one call answers both.
struct ExtendedNames {
  bool stored = false;
  bool beyond_mode = false;
};

// listxattrat(2), Linux 6.13 and later; the same number on every
// architecture that has it.
constexpr long listxattrat_call = 465;

// The names of the extended attributes of `name` in the directory dir_fd
// (AT_FDCWD: name is a path), into list; as listxattr(2).
ssize_t list_names(int dir_fd, const std::string& name, char* list, size_t size) {
  static std::atomic<bool> relative_works{true};
  if (dir_fd != AT_FDCWD && relative_works.load(std::memory_order_relaxed)) {
    const long length = syscall(listxattrat_call, dir_fd, name.c_str(), 0u, list, size);
    if (length >= 0 || errno != ENOSYS) return length;
    relative_works = false;
  }
  return -2;  // ask by path
}

ExtendedNames extended_names(int dir_fd, const std::string& name, const EntryPath& host_path) {
  char list[1024];
  ExtendedNames names;
  ssize_t length = list_names(dir_fd, name, list, sizeof list);
  if (length == -2) length = listxattr(host_path.get().c_str(), list, sizeof list);
  if (length < 0) {
    // No extended attributes on this file system: none stored, and nothing
    // beside the mode. Any other failure: ask for each in turn.
    if (errno == ENOTSUP) return names;
    names.stored = true;
    names.beyond_mode = true;
    return names;
  }
  for (ssize_t at = 0; at < length;) {
    const std::string_view listed(list + at, strnlen(list + at, static_cast<size_t>(length - at)));
    if (listed == stored_name) {
      names.stored = true;
    } else if (listed.substr(0, 5) != "user.") {
      names.beyond_mode = true;  // system.posix_acl_access, security.selinux, ...
    }
    at += static_cast<ssize_t>(listed.size()) + 1;
  }
  return names;
}

// Who the process is for access(2): its real user and groups, and whether
// the kernel then overrides file permissions (real user root holding
// CAP_DAC_OVERRIDE). Asked once.
struct Identity {
  uid_t user = 0;
  std::vector<gid_t> groups;  // the real group first
  bool overrides = false;
  bool decided = true;  // false: access(2) itself must answer every time
};

bool has_dac_override() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_DAC_OVERRIDE / 32].permitted & (1u << (CAP_DAC_OVERRIDE % 32))) != 0;
}

Identity read_identity() {
  Identity id;
  id.user = getuid();
  id.groups.push_back(getgid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    const int got = getgroups(count, more.data());
    if (got >= 0)
      id.groups.insert(id.groups.end(), more.begin(), more.begin() + got);
    else
      id.decided = false;
  } else if (count < 0) {
    id.decided = false;
  }
  // access(2) keeps the capabilities of a root user (a process whose real
  // user is not root loses them) unless the secure bits say otherwise.
  const int securebits = prctl(PR_GET_SECUREBITS);
  if (securebits < 0 || (securebits & SECBIT_NO_SETUID_FIXUP) != 0) id.decided = false;
  if (id.user == 0) {
    id.overrides = has_dac_override();
    if (!id.overrides) id.decided = false;
  }
  return id;
}

// Never destroyed, as the tables below: helper threads may still ask while
// the program's exit tears down what was built after them.
const Identity& identity() {
  static const Identity& id = *new Identity(read_identity());
  return id;
}

// Answers asked once per mount or device for the whole process, from any
// thread (the helpers ask at once). The lock is held across a fork, so that
// a child never finds it held by a helper or worker it does not have.
// Never destroyed, as the identity above.
struct KnownAnswers {
  std::mutex mutex;
  std::unordered_map<uint64_t, bool> read_only_mounts;
  std::unordered_map<uint64_t, bool> vfat_devices;
};
KnownAnswers& g_known = *new KnownAnswers;
const bool g_known_forked =
    pthread_atfork([] { g_known.mutex.lock(); }, [] { g_known.mutex.unlock(); }, [] { g_known.mutex.unlock(); }) == 0;

// The answer for key in table, from ask() the first time; ask runs without
// the lock.
template <typename Ask>
bool answer_once(std::unordered_map<uint64_t, bool>& table, uint64_t key, Ask ask) {
  {
    const std::lock_guard<std::mutex> lock(g_known.mutex);
    const auto found = table.find(key);
    if (found != table.end()) return found->second;
  }
  const bool answer = ask();
  const std::lock_guard<std::mutex> lock(g_known.mutex);
  table.emplace(key, answer);
  return answer;
}

// Whether the mount of a path is read-only (files cached together lie on
// the same few mounts). Each thread's last answer settles most questions
// without the lock.
bool mount_read_only(const EntryPath& host_path, uint64_t mount_id) {
  thread_local bool last_known = false;
  thread_local uint64_t last_mount = 0;
  thread_local bool last_read_only = false;
  if (last_known && last_mount == mount_id) return last_read_only;
  const bool read_only = answer_once(g_known.read_only_mounts, mount_id, [&] {
    struct statvfs info {};
    return statvfs(host_path.get().c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
  });
  last_known = true;
  last_mount = mount_id;
  last_read_only = read_only;
  return read_only;
}

// The id the kernel shows for an owner it cannot map into this user name
// space (the default overflow id); write access to such a file is refused.
constexpr uint32_t overflow_id = 65534;

// Write access as access(W_OK) decides it for a file of this mode and
// owner, where the mode, the owner and the groups alone decide; false in
// *decided where they may not (then access(2) must be asked).
bool writable_by_mode(const struct statx& info, bool* decided) {
  const Identity& id = identity();
  *decided = false;
  if (!id.decided || info.stx_uid == overflow_id || info.stx_gid == overflow_id) return false;
  if ((info.stx_attributes_mask & STATX_ATTR_IMMUTABLE) == 0 || (info.stx_mask & STATX_MNT_ID) == 0) return false;
  *decided = true;
  if ((info.stx_attributes & STATX_ATTR_IMMUTABLE) != 0) return false;
  if (id.overrides) return true;
  if (info.stx_uid == id.user) return (info.stx_mode & S_IWUSR) != 0;
  if (std::find(id.groups.begin(), id.groups.end(), info.stx_gid) != id.groups.end()) {
    return (info.stx_mode & S_IWGRP) != 0;
  }
  return (info.stx_mode & S_IWOTH) != 0;
}

// Read-only for DOS: no write bit at all, or no write access for this user.
bool is_unwritable(int dir_fd, const std::string& name, const EntryPath& host_path, bool beyond_mode) {
  struct statx info {};
  if (statx(dir_fd, name.c_str(), 0, STATX_MODE | STATX_UID | STATX_GID | STATX_MNT_ID, &info) != 0) {
    return false;
  }
  if ((info.stx_mode & 0222) == 0) return true;
  bool decided = false;
  const bool writable = writable_by_mode(info, &decided);
  if (decided && !beyond_mode && !mount_read_only(host_path, info.stx_mnt_id)) return !writable;
  return faccessat(dir_fd, name.c_str(), W_OK, 0) != 0;
}

}  // namespace

bool dos_on_vfat(dev_t device, const std::string& host_dir) {
  return answer_once(g_known.vfat_devices, device, [&] {
    struct statfs info {};
    return statfs(host_dir.c_str(), &info) == 0 && info.f_type == MSDOS_SUPER_MAGIC;
  });
}

namespace {

// The entry is `lookup` in dir_fd (AT_FDCWD: lookup is host_path).
uint8_t attributes_of(int dir_fd, const std::string& lookup, const EntryPath& host_path, const std::string& host_name,
                      bool is_directory, bool on_vfat) {
  uint8_t stored = 0;
  uint8_t attributes = is_directory ? 0 : dos_attr::archive;
  bool beyond_mode = true;
  if (on_vfat && fat_attributes(host_path, &stored)) {
    attributes = stored & stored_bits;
  } else {
    const ExtendedNames names = extended_names(dir_fd, lookup, host_path);
    beyond_mode = names.beyond_mode;
    if (names.stored && stored_attributes(host_path, &stored)) attributes = stored & stored_bits;
  }
  if (is_directory) {
    attributes |= dos_attr::directory;
  } else if (is_unwritable(dir_fd, lookup, host_path, beyond_mode)) {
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

void dos_attributes_prepare() { identity(); }
