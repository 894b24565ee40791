#include "platform/dos/dos_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_read_ahead.h"

namespace {

// Enough for both passes of a drive search over a drive of a million files
// (some 90 bytes an entry); past either limit the oldest listing goes first.
constexpr size_t cache_listing_limit = 65536;
constexpr size_t cache_entry_limit = size_t{1} << 21;

// Listings are read on worker threads too (read ahead).
std::atomic<uint64_t> g_reads{0};

struct CachedListing {
  std::shared_ptr<const DosListing> listing;
  DirectoryStamp stamp;
  // A directory changed within one tick of the clock before it was read may
  // change again without a new time; such a listing is read again next time.
  bool settled = false;
  std::list<std::string>::iterator age;
};

// Never destroyed: freeing a million cached entries at exit would only
// delay the exit.
std::unordered_map<std::string, CachedListing>& g_cache = *new std::unordered_map<std::string, CachedListing>;
std::list<std::string>& g_ages = *new std::list<std::string>;  // most recently used first
size_t g_cached_entries = 0;

bool stamp_from(const struct stat& info, DirectoryStamp* out) {
  if (!S_ISDIR(info.st_mode)) return false;
  out->device = info.st_dev;
  out->inode = info.st_ino;
  out->modified = info.st_mtim;
  return true;
}

bool stamp_of(const std::string& host_dir, DirectoryStamp* out) {
  struct stat info {};
  return stat(host_dir.c_str(), &info) == 0 && stamp_from(info, out);
}

bool is_settled(const DirectoryStamp& stamp) {
  timespec now{};
  timespec tick{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) tick = {0, 10'000'000};
  const auto nanoseconds = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  const int64_t window = std::max<int64_t>(2 * nanoseconds(tick), 20'000'000);
  return nanoseconds(now) - nanoseconds(stamp.modified) > window;
}

bool lies_within(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// What the kernel gives of an entry; its name is kept apart.
struct HostEntry {
  std::unique_ptr<const std::string> link_target;  // null unless a link
  bool is_directory;
};

// What a directory entry is for DOS; false when it does not exist for DOS
// (a link that is broken or leads out of the root, a link back to the
// directory or one of its ancestors, anything but a file or a directory).
// The type the kernel gives with the entry settles most of them without
// a look at the entry itself.
bool classify(const std::string& root, const std::string& host_dir, const std::string& name, unsigned char type,
              HostEntry* out) {
  if (type == DT_DIR || type == DT_REG) {
    out->is_directory = type == DT_DIR;
    return true;
  }
  const std::string path = joined(host_dir, name);
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    type = S_ISLNK(info.st_mode)   ? DT_LNK
           : S_ISDIR(info.st_mode) ? DT_DIR
           : S_ISREG(info.st_mode) ? DT_REG
                                   : DT_UNKNOWN;
  }
  if (type == DT_DIR || type == DT_REG) {
    out->is_directory = type == DT_DIR;
    return true;
  }
  if (type != DT_LNK) return false;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  std::string target = resolved;
  std::free(resolved);
  struct stat info {};
  if (!lies_within(target, root) || stat(target.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    if (lies_within(host_dir, target)) return false;
    out->is_directory = true;
  } else if (S_ISREG(info.st_mode)) {
    out->is_directory = false;
  } else {
    return false;
  }
  out->link_target = std::make_unique<const std::string>(std::move(target));
  return true;
}

// Whether the file system of a device is vfat, asked once per device.
bool device_on_vfat(dev_t device, const std::string& host_dir) {
  static std::mutex& guard = *new std::mutex;
  static auto& known = *new std::unordered_map<dev_t, bool>;
  {
    const std::lock_guard<std::mutex> lock(guard);
    const auto found = known.find(device);
    if (found != known.end()) return found->second;
  }
  const bool on_vfat = dos_on_vfat(host_dir);
  const std::lock_guard<std::mutex> lock(guard);
  known.emplace(device, on_vfat);
  return on_vfat;
}

// Every entry of the directory open as fd as the kernel gives it; false
// when the directory cannot be read. The stamp comes from the open
// directory, taken before its entries are read.
bool read_host_entries(const std::string& root, const std::string& host_dir, int fd, DirectoryStamp* stamp,
                       std::vector<std::string>* names, std::vector<HostEntry>* found) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !stamp_from(info, stamp)) return false;
  alignas(dirent64) static thread_local char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string host_name(name);
      HostEntry host;
      if (classify(root, host_dir, host_name, entry->d_type, &host)) {
        names->push_back(std::move(host_name));
        found->push_back(std::move(host));
      }
    }
  }
  return true;
}

// Closes the directory however the read ends.
struct OpenDirectory {
  int fd;
  explicit OpenDirectory(const std::string& host_dir, int mode = O_RDONLY)
      : fd(open(host_dir.c_str(), mode | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() {
    if (fd >= 0) close(fd);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
};

// With templates, the attributes of the entries that match one are worked
// out before the directory is closed, each looked up from it by name.
std::shared_ptr<DosListing> read_listing(const std::string& root, const std::string& host_dir, DirectoryStamp* stamp,
                                         const std::vector<FcbName>* templates = nullptr) {
  std::vector<std::string> host_names;
  std::vector<HostEntry> found;
  const OpenDirectory directory(host_dir);
  if (directory.fd < 0 || !read_host_entries(root, host_dir, directory.fd, stamp, &host_names, &found)) return nullptr;
  ++g_reads;

  // The entries are built once, in their final order.
  std::vector<uint32_t> order;
  std::vector<std::string> dos_names = dos_names_in_order(host_names, &order);

  auto listing = std::make_shared<DosListing>();
  listing->host_dir = host_dir;
  listing->on_vfat = device_on_vfat(stamp->device, host_dir);
  listing->entries.reserve(found.size());
  for (const uint32_t i : order) {
    DosEntry entry;
    entry.host_name = std::move(host_names[i]);
    entry.dos_name = std::move(dos_names[i]);
    entry.fields = fcb_from_dos_name(entry.dos_name);
    entry.link_target = std::move(found[i].link_target);
    entry.is_directory = found[i].is_directory;
    listing->entries.push_back(std::move(entry));
  }
  const std::vector<DosEntry>& entries = listing->entries;
  listing->by_fields.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) listing->by_fields[i] = static_cast<uint32_t>(i);
  // Names are unique, so are their fields; mostly both orders agree.
  const auto fields_below = [&](uint32_t a, uint32_t b) { return entries[a].fields < entries[b].fields; };
  if (!std::is_sorted(listing->by_fields.begin(), listing->by_fields.end(), fields_below)) {
    std::sort(listing->by_fields.begin(), listing->by_fields.end(), fields_below);
  }
  if (templates != nullptr) {
    for (const DosEntry& entry : entries) {
      const bool wanted = std::any_of(templates->begin(), templates->end(),
                                      [&](const FcbName& pattern) { return fcb_matches(pattern, entry.fields); });
      if (!wanted) continue;
      if (entry.link_target) {
        listing->attributes(entry);
      } else {
        entry.attributes = dos_attributes_at(directory.fd, entry.host_name, listing->host_path(entry),
                                             entry.is_directory, listing->on_vfat);
      }
    }
  }
  return listing;
}

// A directory read ahead of a walk, on a worker thread: the listing, and
// the attributes the walk will ask for.
ReadAheadListing read_for_walk(const std::string& root, const std::string& host_dir,
                               const std::vector<FcbName>& templates) {
  ReadAheadListing ahead;
  ahead.listing = read_listing(root, host_dir, &ahead.stamp, &templates);
  if (ahead.listing != nullptr) ahead.settled = is_settled(ahead.stamp);
  return ahead;
}

}  // namespace

const DosEntry* DosListing::find(const FcbName& fields) const {
  const auto at =
      std::lower_bound(by_fields.begin(), by_fields.end(), fields,
                       [&](uint32_t index, const FcbName& wanted) { return entries[index].fields < wanted; });
  if (at == by_fields.end() || entries[*at].fields != fields) return nullptr;
  return &entries[*at];
}

const DosEntry* DosListing::find_host_name(const std::string& host_name) const {
  for (const DosEntry& entry : entries) {
    if (entry.host_name == host_name) return &entry;
  }
  return nullptr;
}

uint8_t DosListing::attributes(const DosEntry& entry) const {
  if (entry.attributes < 0) {
    entry.attributes = dos_attributes_of(host_path(entry), entry.host_name, entry.is_directory, on_vfat);
  }
  return static_cast<uint8_t>(entry.attributes);
}

void DosListing::read_attributes(const std::vector<const DosEntry*>& wanted) const {
  // The calls are kernel time that spreads over processors: 3,000 entries
  // take about three fifths as long on eight threads as on four.
  constexpr unsigned most_threads = 8;
  // Below batch_from, threads cost more than they save.
  if (wanted.size() < batch_from) {
    for (const DosEntry* entry : wanted) attributes(*entry);
    return;
  }
  // Entries looked up from the directory, not down the whole path each.
  const OpenDirectory directory(host_dir, O_PATH);
  const auto work = [&](size_t first, size_t step) {
    for (size_t i = first; i < wanted.size(); i += step) {
      const DosEntry& entry = *wanted[i];
      if (entry.attributes >= 0) continue;
      if (directory.fd < 0 || entry.link_target) {
        attributes(entry);
      } else {
        entry.attributes =
            dos_attributes_at(directory.fd, entry.host_name, host_path(entry), entry.is_directory, on_vfat);
      }
    }
  };
  // Asked once: the count of processors is read from a file.
  static const unsigned threads = std::min(most_threads, std::max(1u, std::thread::hardware_concurrency()));
  if (threads < 2) {
    work(0, 1);
    return;
  }
  // Each entry is written by one thread only, and all are joined before
  // any is read. The helpers take no signal: those stay with the program.
  sigset_t all;
  sigset_t kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  std::vector<std::thread> helpers;
  try {
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, t, threads);
  } catch (const std::system_error&) {
    // No thread to be had: the entries left are read below, in turn.
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  if (helpers.size() + 1 == threads) work(0, threads);
  for (std::thread& helper : helpers) helper.join();
  // With fewer threads than planned, what they left is read in turn.
  if (helpers.size() + 1 < threads) work(0, 1);
}

std::string DosListing::host_path(const DosEntry& entry) const {
  return entry.link_target ? *entry.link_target : joined(host_dir, entry.host_name);
}

std::shared_ptr<const DosListing> dos_listing(const std::string& root, const std::string& host_dir) {
  const std::string key = root + '\0' + host_dir;
  DirectoryStamp stamp;
  auto cached = g_cache.find(key);
  if (cached != g_cache.end()) {
    if (!stamp_of(host_dir, &stamp)) return nullptr;
    g_ages.splice(g_ages.begin(), g_ages, cached->second.age);
    if (cached->second.settled && cached->second.stamp == stamp) return cached->second.listing;
  }
  // A directory not yet cached is stamped from its open descriptor; one
  // read ahead is checked against its stamp now, as a cached one.
  std::shared_ptr<const DosListing> listing;
  ReadAheadListing ahead;
  bool settled = false;
  if (cached == g_cache.end() && take_read_ahead(root, host_dir, &ahead) && ahead.settled &&
      stamp_of(host_dir, &stamp) && stamp == ahead.stamp) {
    listing = std::move(ahead.listing);
    settled = true;
  } else {
    listing = read_listing(root, host_dir, &stamp);
    if (listing == nullptr) return nullptr;
    settled = is_settled(stamp);
  }
  if (cached == g_cache.end()) {
    g_ages.push_front(key);
    cached = g_cache.emplace(key, CachedListing{}).first;
    cached->second.age = g_ages.begin();
  }
  if (cached->second.listing) g_cached_entries -= cached->second.listing->entries.size();
  g_cached_entries += listing->entries.size();
  cached->second.listing = listing;
  cached->second.stamp = stamp;
  cached->second.settled = settled;
  // The listing just read stays, however large.
  while (g_cache.size() > 1 && (g_cache.size() > cache_listing_limit || g_cached_entries > cache_entry_limit)) {
    const auto oldest = g_cache.find(g_ages.back());
    g_cached_entries -= oldest->second.listing->entries.size();
    g_cache.erase(oldest);
    g_ages.pop_back();
  }
  return listing;
}

void dos_read_ahead_subdirectories(const std::string& root, const DosListing& listing,
                                   const std::vector<FcbName>& templates) {
  std::vector<std::string> wanted;
  for (const DosEntry& entry : listing.entries) {
    if (!entry.is_directory) continue;
    std::string host_dir = listing.host_path(entry);
    if (g_cache.count(root + '\0' + host_dir) == 0) wanted.push_back(std::move(host_dir));
  }
  if (!wanted.empty()) read_ahead(root, wanted, templates, read_for_walk);
}

uint64_t dos_directory_reads() { return g_reads; }
