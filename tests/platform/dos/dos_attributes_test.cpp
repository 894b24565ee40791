// The read-only bit is worked out from the mode, the owner and the groups
// without asking access(2) for every file: it must still agree with what
// access(2) says, for every owner and mode.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "support/temp_drives.h"

namespace {

struct OwnedFile {
  const char* name;
  uid_t owner;
  gid_t group;
  mode_t mode;
};

constexpr uid_t test_user = 4321;
constexpr gid_t test_group = 4322;
constexpr gid_t other_group = 4323;

// Owners and modes such that each write bit alone decides for some file.
const OwnedFile owned_files[] = {
    {"own_rw", test_user, other_group, 0644}, {"own_r", test_user, test_group, 0464},
    {"group_w", 0, test_group, 0464},         {"group_r", 0, test_group, 0646},
    {"other_w", 0, other_group, 0446},        {"other_r", 0, other_group, 0664},
    {"none", test_user, test_group, 0444},    {"root_rw", 0, 0, 0644},
};

// Read-only for DOS exactly when access(2) refuses the write (or no write
// bit is set at all); the mismatches, one per file.
std::vector<std::string> mismatches(const TempDrives& drives, const std::vector<std::string>& names) {
  std::vector<std::string> wrong;
  for (const std::string& name : names) {
    const std::string path = drives.host("A/" + name);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      wrong.push_back(name + ": gone");
      continue;
    }
    const bool refused = (info.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
    const DeviceFacts& facts = dos_device_facts(info.st_dev, drives.host("A"));
    const bool read_only = (dos_attributes_of(path, name.c_str(), false, facts) & dos_attr::read_only) != 0;
    if (read_only != refused) wrong.push_back(name + (refused ? ": writable for DOS" : ": read-only for DOS"));
  }
  return wrong;
}

bool set_immutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return done;
}

// Builds the files as root, checks them as `user` (root itself when 0),
// and cleans up as root again; the count of mismatches, printed.
int check_owned_files(uid_t user) {
  TempDrives drives;
  drives.chmod("", 0755);  // the tree is the test user's way in
  std::vector<std::string> names;
  for (const OwnedFile& file : owned_files) {
    const std::string relative = std::string("A/") + file.name;
    drives.file(relative);
    if (chown(drives.host(relative).c_str(), file.owner, file.group) != 0) return -1;
    drives.chmod(relative, file.mode);
    names.push_back(file.name);
  }
  drives.file("A/immutable");
  const bool immutable = set_immutable(drives.host("A/immutable"), true);  // not on every file system
  if (immutable) names.push_back("immutable");

  // The saved user stays root, so that the tree can be removed after.
  const gid_t groups[] = {test_group};
  if (user != 0 && (setgroups(1, groups) != 0 || setresgid(other_group + 1, other_group + 1, 0) != 0 ||
                    setresuid(user, user, 0) != 0)) {
    return -1;
  }
  const std::vector<std::string> wrong = mismatches(drives, names);
  if (user != 0 && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)) return -1;
  for (const std::string& line : wrong) std::fprintf(stderr, "%s\n", line.c_str());
  if (immutable) set_immutable(drives.host("A/immutable"), false);
  return static_cast<int>(wrong.size());
}

TEST(DosAttributes, ReadOnlyBitAgreesWithAccessForEveryOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners are made as root";
  // The identity of the process is read once: the test user's check runs
  // in a process of its own, started afresh, before anything else here.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(check_owned_files(test_user)), ::testing::ExitedWithCode(0), "") << "as user " << test_user;
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_EQ(check_owned_files(0), 0) << "as root";
}

}  // namespace
