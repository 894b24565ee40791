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

// The templates of the latest searches, newest first.
std::vector<FcbName>& g_recent_templates = *new std::vector<FcbName>;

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

namespace {

// The attributes of an entry as they are now, looked up from the open
// directory where there is one (no walk down the whole path).
int16_t attributes_now(const DosListing& listing, const DosEntry& entry, int dir_fd) {
  if (dir_fd < 0 || entry.link_target) {
    return dos_attributes_of(listing.host_path(entry), entry.host_name, entry.is_directory, listing.on_vfat);
  }
  return dos_attributes_at(dir_fd, entry.host_name, listing.host_path(entry), entry.is_directory, listing.on_vfat);
}

// Threads for the attributes of a large directory. The calls are kernel
// time that spreads over processors: 3,000 entries take about three fifths
// as long on eight threads as on four.
unsigned attribute_threads() {
  constexpr unsigned most_threads = 8;
  // Asked once: the count of processors is read from a file.
  static const unsigned threads = std::min(most_threads, std::max(1u, std::thread::hardware_concurrency()));
  return threads;
}

// Listings whose helpers may still be at work; the program's own thread
// alone adds and removes them.
std::vector<const DosListing*>& g_helped = *new std::vector<const DosListing*>;

}  // namespace

// Threads working out the attributes of a listing's entries, each its own
// share of them (every step-th from first), so that each entry is written
// by one thread only.
struct DosListing::Helpers {
  struct Share {
    Helpers* helpers;
    size_t first;
    size_t step;
  };
  const DosListing* listing = nullptr;
  std::vector<const DosEntry*> wanted;
  int dir_fd = -1;  // O_PATH
  pid_t owner = 0;  // in a child after fork the threads do not exist
  std::atomic<bool> stop{false};
  std::vector<pthread_t> threads;
  std::vector<Share> shares;

  Helpers() = default;
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  ~Helpers() {
    if (dir_fd >= 0) close(dir_fd);
  }

  void work(size_t first, size_t step) {
    for (size_t i = first; i < wanted.size() && !stop.load(std::memory_order_relaxed); i += step) {
      const DosEntry& entry = *wanted[i];
      if (entry.attributes < 0) entry.attributes = attributes_now(*listing, entry, dir_fd);
    }
  }

  static void* run(void* argument) {
    const Share& share = *static_cast<const Share*>(argument);
    share.helpers->work(share.first, share.step);
    return nullptr;
  }

  // count threads for the shares parts - count to parts - 1 of parts; the
  // caller works the shares below. The threads take no signal: those stay
  // with the program's own thread. A share whose thread could not be
  // started is left undone.
  static std::unique_ptr<Helpers> start(const DosListing& listing, std::vector<const DosEntry*> wanted, unsigned count,
                                        unsigned parts) {
    auto helpers = std::make_unique<Helpers>();
    helpers->listing = &listing;
    helpers->wanted = std::move(wanted);
    helpers->dir_fd = open(listing.host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    helpers->owner = getpid();
    helpers->shares.reserve(count);
    for (unsigned t = parts - count; t < parts; ++t) helpers->shares.push_back(Share{helpers.get(), t, parts});
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    for (Share& share : helpers->shares) {
      pthread_t thread;
      if (pthread_create(&thread, nullptr, run, &share) == 0) helpers->threads.push_back(thread);
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    return helpers;
  }

  void join() {
    if (owner == getpid()) {
      for (const pthread_t thread : threads) pthread_join(thread, nullptr);
    }
    threads.clear();
  }
};

DosListing::DosListing() = default;

DosListing::~DosListing() { stop_helpers(); }

void DosListing::stop_helpers() const {
  if (helpers_ == nullptr) return;
  helpers_->stop = true;
  helpers_->join();
  helpers_.reset();
  g_helped.erase(std::remove(g_helped.begin(), g_helped.end(), this), g_helped.end());
}

uint8_t DosListing::attributes(const DosEntry& entry) const {
  stop_helpers();
  if (entry.attributes < 0) entry.attributes = attributes_now(*this, entry, -1);
  return static_cast<uint8_t>(entry.attributes);
}

std::vector<const DosEntry*> DosListing::unread_entries(const std::vector<FcbName>* templates) const {
  stop_helpers();
  std::vector<const DosEntry*> unread;
  for (const DosEntry& entry : entries) {
    if (entry.attributes >= 0) continue;
    if (templates != nullptr && std::none_of(templates->begin(), templates->end(), [&](const FcbName& pattern) {
          return fcb_matches(pattern, entry.fields);
        })) {
      continue;
    }
    unread.push_back(&entry);
  }
  return unread;
}

void DosListing::read_attributes(const std::vector<const DosEntry*>& wanted) const {
  stop_helpers();
  const unsigned threads = attribute_threads();
  // Below batch_from, threads cost more than they save.
  if (wanted.size() < batch_from || threads < 2) {
    for (const DosEntry* entry : wanted) attributes(*entry);
    return;
  }
  // The first share is this thread's; all are joined before any is read.
  std::unique_ptr<Helpers> helpers = Helpers::start(*this, wanted, threads - 1, threads);
  helpers->work(0, threads);
  helpers->join();
  // What a thread that could not be started left is read in turn.
  helpers->work(0, 1);
}

void DosListing::read_attributes_behind(std::vector<const DosEntry*> wanted) const {
  stop_helpers();
  const unsigned threads = attribute_threads();
  if (wanted.size() < batch_from || threads < 2) return;
  // At exit no helper may still be at work: what they use is torn down
  // after this handler has run.
  static const bool registered = std::atexit([] {
                                   const std::vector<const DosListing*> helped = g_helped;
                                   for (const DosListing* listing : helped) listing->stop_helpers();
                                 }) == 0;
  if (!registered) return;
  helpers_ = Helpers::start(*this, std::move(wanted), threads, threads);
  g_helped.push_back(this);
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
    // A large directory is mostly read to be searched: the attributes that
    // the latest templates (before any search, every one) will ask for are
    // worked out behind the caller's back meanwhile.
    if (listing->entries.size() >= DosListing::batch_from) {
      listing->read_attributes_behind(
          listing->unread_entries(g_recent_templates.empty() ? nullptr : &g_recent_templates));
    }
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

const std::vector<FcbName>& dos_remember_template(const FcbName& pattern) {
  constexpr size_t kept = 4;
  const auto found = std::find(g_recent_templates.begin(), g_recent_templates.end(), pattern);
  if (found != g_recent_templates.end()) g_recent_templates.erase(found);
  g_recent_templates.insert(g_recent_templates.begin(), pattern);
  if (g_recent_templates.size() > kept) g_recent_templates.pop_back();
  return g_recent_templates;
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
