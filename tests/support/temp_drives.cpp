/*
 * Builds a throwaway directory tree on the host and presents parts of it as DOS drives. Relative
 * paths become host paths in host(), which puts root_ in front, so the helpers and the drive table
 * speak of the same files. map() collects entries in drives_ and start() hands the whole
 * collection to dos_configure(), so mappings have to be made before the start. Helpers that fail
 * while making or changing entries report it through ADD_FAILURE, which marks the test as failed
 * but lets it run on.
 */
#include "support/temp_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

namespace {

std::string temp_base() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp != nullptr && *tmp != 0) ? tmp : "/tmp";
}

// Gives every directory below path its owner's rights back, so that
// remove_all can empty it.
void open_up(const std::filesystem::path& path) {
  struct stat info {};
  // lstat sees a link as a link, so the walk neither changes nor enters what it points to, which
  // may lie outside the tree.
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  ::chmod(path.c_str(), info.st_mode | S_IRWXU);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path, ec)) open_up(entry.path());
}

}  // namespace

TempDrives::TempDrives() {
  std::string pattern = temp_base() + "/pikosel-drives-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable buffer ended by a null byte.
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  // The tree's own path without links, so that host paths compare as given.
  char* real = realpath(buffer.data(), nullptr);
  root_ = real != nullptr ? real : buffer.data();
  std::free(real);
}

TempDrives::~TempDrives() {
  // root_ is empty when mkdtemp failed; there is no tree to remove then.
  if (root_.empty()) return;
  open_up(root_);
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string TempDrives::host(const std::string& relative) const {
  if (relative.empty()) return root_;
  return root_ + "/" + relative;
}

void TempDrives::dir(const std::string& relative) {
  std::error_code ec;
  std::filesystem::create_directories(host(relative), ec);
  if (ec) ADD_FAILURE() << "mkdir " << relative << ": " << ec.message();
}

void TempDrives::file(const std::string& relative, const std::string& content) {
  const std::filesystem::path path = host(relative);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // This one check covers opening, writing and flushing: the stream keeps an earlier failure, and
  // close() adds one if the last bytes cannot be written out.
  if (!out) ADD_FAILURE() << "write " << relative;
}

void TempDrives::link(const std::string& relative, const std::string& target) {
  const std::filesystem::path path = host(relative);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (symlink(target.c_str(), path.c_str()) != 0) {
    ADD_FAILURE() << "symlink " << relative << ": " << std::strerror(errno);
  }
}

void TempDrives::chmod(const std::string& relative, mode_t mode) {
  if (::chmod(host(relative).c_str(), mode) != 0) {
    ADD_FAILURE() << "chmod " << relative << ": " << std::strerror(errno);
  }
}

std::string TempDrives::read(const std::string& relative) const {
  std::ifstream in(host(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDrives::exists(const std::string& relative) const {
  struct stat info {};
  // lstat makes a link count as existing even when its target does not.
  return lstat(host(relative).c_str(), &info) == 0;
}

void TempDrives::age() {
  timespec past[2];
  clock_gettime(CLOCK_REALTIME, &past[0]);
  past[0].tv_sec -= 3600;
  past[1] = past[0];
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    utimensat(AT_FDCWD, it->path().c_str(), past, AT_SYMLINK_NOFOLLOW);
  }
  // The walk does not visit the root itself. It is stamped last, so its change time is the newest
  // that the wait below has to outlast.
  utimensat(AT_FDCWD, root_.c_str(), past, AT_SYMLINK_NOFOLLOW);
  // The last change time is the root's, set just now; the platform trusts
  // a directory's times once they are 20 ms old (two ticks of a coarse
  // clock, where those are longer).
  struct stat info {};
  if (lstat(root_.c_str(), &info) != 0) return;
  timespec tick{};
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) tick = {0, 10'000'000};
  const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  // With a 4 ms tick this is max(8, 20) + 5 = 25 ms after the change; with a 15 ms tick, 30 + 5 =
  // 35 ms.
  const int64_t settled_at = ns(info.st_ctim) + std::max<int64_t>(2 * ns(tick), 20'000'000) + 5'000'000;
  timespec now{};
  // The clock is read again after each sleep, as a signal can end nanosleep early.
  for (clock_gettime(CLOCK_REALTIME, &now); ns(now) < settled_at; clock_gettime(CLOCK_REALTIME, &now)) {
    const int64_t left = settled_at - ns(now);
    const timespec pause{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    nanosleep(&pause, nullptr);
  }
}

std::vector<std::string> TempDrives::list(const std::string& relative) const {
  std::vector<std::string> names;
  DIR* dir = opendir(host(relative).c_str());
  // A directory that cannot be opened gives the same empty list as an empty one.
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void TempDrives::map(char letter, const std::string& relative) {
  // Nothing is replaced here: mapping a letter twice leaves two entries for dos_configure().
  drives_.push_back(DriveMapping{letter, host(relative)});
}

bool TempDrives::start(const std::string& cwd, std::string* error) { return start_at_host(host(cwd), error); }

bool TempDrives::start_at_host(const std::string& host_cwd, std::string* error) {
  std::string message;
  const bool ok = dos_configure(drives_, host_cwd, &message);
  // A caller that passes error gets the message and judges the result itself, so a refusal can be
  // the expected outcome.
  if (error != nullptr) {
    *error = message;
  } else if (!ok) {
    ADD_FAILURE() << "dos_configure: " << message;
  }
  return ok;
}
