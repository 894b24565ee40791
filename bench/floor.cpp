// The floor of a drive search: only the kernel calls that a DOS answer of
// the walk cannot do without, timed by the bench beside the program on the
// same tree. For every directory the walk enters: one open, getdents64 to
// the end and a close (and one fstatat an entry where the listing gives no
// types). For each entry that matches *.LG or is entered: one getxattr of
// the stored DOS attributes and one access check. Nothing else: no DOS
// names, no order, no list. On N threads sharing one stack of directories,
// last in first out, until every thread is idle; on one thread the plain
// serial walk, with no lock at all.
//
// Usage: pikosel_floor [--threads N] DIRECTORY
// Prints the *.LG files found and the directories entered, so that the
// bench can check that it walked what the selector walks. Exit status 1
// when the directory is not there or fewer threads could be started than
// asked for, 2 on a usage error.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A DOS path holds at most 63 bytes after "X:\".
constexpr int DOS_PATH_LIMIT = 63;
// A DOS name element is at most 8 bytes (the bench trees' directories have
// no extension, and a longer host name gets an alias of 8).
constexpr int DOS_ELEMENT_LIMIT = 8;
// What the C library's readdir asks for at a time.
constexpr size_t LISTING_BUFFER_SIZE = 32768;

// DOS attribute bits that a stored value may give (DOS's own numbers).
constexpr unsigned ATTR_READ_ONLY = 0x01;
constexpr unsigned ATTR_HIDDEN = 0x02;
constexpr unsigned ATTR_SYSTEM = 0x04;
constexpr unsigned ATTR_ARCHIVE = 0x20;
// A file with one of these is not returned by the walk's search for files.
constexpr unsigned FILE_SEARCH_HIDES = ATTR_HIDDEN | ATTR_SYSTEM;
// The walk enters a directory only when its attribute is the directory bit alone.
constexpr unsigned DIRECTORY_NOT_WALKED = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

constexpr char STORED_ATTRIBUTES[] = "user.DOSATTRIB";

// A directory still to be read: its host path and the DOS length of its path.
struct Directory {
  std::string path;
  int dos_length;
};

struct Counts {
  uint64_t logo_files = 0;
  uint64_t directories = 0;
};

// The head of each record that the kernel's getdents64 fills (the C library
// declares none); the name follows the type byte.
struct LinuxDirentHead {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
};
constexpr size_t DIRENT_NAME_OFFSET = offsetof(LinuxDirentHead, d_type) + 1;

bool has_logo_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 3) return false;
  return (name[dot + 1] | 0x20) == 'l' && (name[dot + 2] | 0x20) == 'g';
}

// The stored DOS attribute bits of path ("0x%x" text), or 0 where none are kept.
unsigned stored_attributes(const std::string& path) {
  char text[64];
  const ssize_t length = getxattr(path.c_str(), STORED_ATTRIBUTES, text, sizeof text - 1);
  if (length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
  unsigned value = 0;
  std::from_chars(text + 2, text + length, value, 16);
  return value;
}

// One thread's reusable buffers and its counts.
class Reader {
 public:
  Reader() : listing_(LISTING_BUFFER_SIZE) {}

  // Reads one directory; the subdirectories to enter go to `below`.
  void read(const Directory& directory, std::vector<Directory>& below) {
    const int fd = open(directory.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ++counts_.directories;
    for (;;) {
      const long filled = syscall(SYS_getdents64, fd, listing_.data(), listing_.size());
      if (filled <= 0) break;
      for (long at = 0; at < filled;) {
        const char* record = listing_.data() + at;
        const auto* head = reinterpret_cast<const LinuxDirentHead*>(record);
        at += head->d_reclen;
        look_at(fd, directory, record + DIRENT_NAME_OFFSET, head->d_type, below);
      }
    }
    close(fd);
  }

  const Counts& counts() const { return counts_; }

 private:
  void look_at(int fd, const Directory& directory, const char* name, unsigned char type,
               std::vector<Directory>& below) {
    // Hidden names (and "." and "..") are neither listed nor entered.
    if (name[0] == '.') return;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
      type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
    }
    const std::string_view host_name(name);
    if (type == DT_DIR) {
      // The directory search "*" matches names without an extension only.
      if (host_name.find('.') != std::string_view::npos) return;
      const int element = host_name.size() < DOS_ELEMENT_LIMIT ? static_cast<int>(host_name.size()) : DOS_ELEMENT_LIMIT;
      const int dos_length = directory.dos_length + (directory.dos_length > 0 ? 1 : 0) + element;
      if (dos_length > DOS_PATH_LIMIT) return;
      join(directory.path, host_name);
      const unsigned stored = stored_attributes(entry_path_);
      // The walk checks the search permission before it goes in.
      if (faccessat(fd, name, X_OK, 0) != 0 || (stored & DIRECTORY_NOT_WALKED) != 0) return;
      below.push_back({entry_path_, dos_length});
      return;
    }
    if (!has_logo_extension(host_name)) return;
    join(directory.path, host_name);
    const unsigned stored = stored_attributes(entry_path_);
    // Its answer is the read-only bit of the record, wanted whatever it is.
    static_cast<void>(faccessat(fd, name, W_OK, 0));
    if ((stored & FILE_SEARCH_HIDES) == 0) ++counts_.logo_files;
  }

  void join(const std::string& directory, std::string_view name) {
    entry_path_.assign(directory);
    entry_path_ += '/';
    entry_path_ += name;
  }

  std::vector<char> listing_;
  std::string entry_path_;
  Counts counts_;
};

// Pushed last first, so that they are taken in the order the listing gave
// them: on a cold disk that is the order they lie in, which read-ahead follows.
void push_in_listing_order(std::vector<Directory>& stack, std::vector<Directory>& below) {
  for (auto found = below.rbegin(); found != below.rend(); ++found) stack.push_back(std::move(*found));
}

Counts serial_walk(const std::string& root) {
  Reader reader;
  std::vector<Directory> stack{{root, 0}};
  std::vector<Directory> below;
  while (!stack.empty()) {
    const Directory directory = std::move(stack.back());
    stack.pop_back();
    below.clear();
    reader.read(directory, below);
    push_in_listing_order(stack, below);
  }
  return reader.counts();
}

// The stack the threads share, and how many of them are reading a directory.
// The scan ends when the stack is empty and none is: nothing can come back.
struct SharedStack {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Directory> directories;
  int reading = 0;
};

void scan_from(SharedStack& shared, Reader& reader) {
  std::vector<Directory> below;
  for (;;) {
    Directory directory;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] { return !shared.directories.empty() || shared.reading == 0; });
      if (shared.directories.empty()) return;
      directory = std::move(shared.directories.back());
      shared.directories.pop_back();
      ++shared.reading;
    }
    below.clear();
    reader.read(directory, below);
    bool finished = false;
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      push_in_listing_order(shared.directories, below);
      --shared.reading;
      finished = shared.reading == 0 && shared.directories.empty();
    }
    if (finished || below.size() > 1) {
      shared.changed.notify_all();
    } else if (below.size() == 1) {
      shared.changed.notify_one();
    }
  }
}

Counts parallel_walk(const std::string& root, int threads, bool& short_of_threads) {
  SharedStack shared;
  shared.directories.push_back({root, 0});
  std::vector<Reader> readers(static_cast<size_t>(threads));
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) {
    try {
      workers.emplace_back(scan_from, std::ref(shared), std::ref(readers[static_cast<size_t>(i)]));
    } catch (const std::system_error& error) {
      // Fewer threads still give the count, but not the time asked for: the status says so.
      std::fprintf(stderr, "pikosel_floor: %d of %d threads started: %s\n", i, threads, error.what());
      short_of_threads = true;
      break;
    }
  }
  scan_from(shared, readers[0]);
  for (std::thread& worker : workers) worker.join();
  Counts total;
  for (const Reader& reader : readers) {
    total.logo_files += reader.counts().logo_files;
    total.directories += reader.counts().directories;
  }
  return total;
}

int processors_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "pikosel_floor: %s\nusage: pikosel_floor [--threads N] DIRECTORY\n", why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = processors_allowed();
  const char* root = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--threads" && i + 1 < argc) {
      const std::string_view count(argv[++i]);
      const auto parsed = std::from_chars(count.data(), count.data() + count.size(), threads);
      if (parsed.ec != std::errc() || parsed.ptr != count.data() + count.size() || threads < 1) {
        usage("--threads needs a count of 1 or more");
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      usage("unknown option");
    } else if (root != nullptr) {
      usage("one directory only");
    } else {
      root = argv[i];
    }
  }
  if (root == nullptr) usage("no directory given");
  struct stat info {};
  if (stat(root, &info) != 0) {
    std::fprintf(stderr, "pikosel_floor: %s: %s\n", root, std::strerror(errno));
    return 1;
  }
  if (!S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "pikosel_floor: %s: not a directory\n", root);
    return 1;
  }
  std::string root_path(root);
  while (root_path.size() > 1 && root_path.back() == '/') root_path.pop_back();
  bool short_of_threads = false;
  const Counts counts = threads == 1 ? serial_walk(root_path) : parallel_walk(root_path, threads, short_of_threads);
  std::printf("%llu .lg files, %llu directories entered, %d thread%s\n",
              static_cast<unsigned long long>(counts.logo_files), static_cast<unsigned long long>(counts.directories),
              threads, threads == 1 ? "" : "s");
  return short_of_threads ? 1 : 0;
}
