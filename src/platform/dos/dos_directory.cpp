#include "platform/dos/dos_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <unordered_map>

#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_helpers.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_read_ahead.h"
#include "platform/dos/dos_walk.h"

namespace {

// The directories a walk is in and their neighbours, not the tree: memory
// follows what is listed (some 90 bytes an entry); past either limit the
// oldest listing goes first.
constexpr size_t cache_listing_limit = 1024;
constexpr size_t cache_entry_limit = size_t{1} << 17;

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
// Listings dropped from the cache so far.
uint64_t g_evictions = 0;

// The cache key of a listing, into *key (reused: most look-ups find the
// listing cached and keep no copy of the key).
void build_key(const std::string& root, const std::string& host_dir, std::string* key) {
  key->assign(root).append(1, '\0').append(host_dir);
}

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

// The stamps of the directories looked at during the walk now open (a
// directory search open; dos_walk.h): one look each per walk. A change
// made meanwhile shows in the next walk (the count and the collecting pass
// are two walks); the program's own writes forget them at once. The
// program's own thread alone uses them.
std::unordered_map<std::string, DirectoryStamp>& g_known_stamps = *new std::unordered_map<std::string, DirectoryStamp>;

void know_stamp(const std::string& host_dir, const DirectoryStamp& stamp) {
  // A walk looks again only at the directories it is in and their
  // neighbours: past this many, all are forgotten rather than the tree kept.
  constexpr size_t most_known = 4096;
  if (!dos_walk_is_open()) return;
  if (g_known_stamps.size() >= most_known) g_known_stamps.clear();
  g_known_stamps.insert_or_assign(host_dir, stamp);
}

// The stamp this walk knows of host_dir, without a look at it.
bool known_stamp_of_walk(const std::string& host_dir, DirectoryStamp* out) {
  const auto found = g_known_stamps.find(host_dir);
  if (found == g_known_stamps.end()) return false;
  *out = found->second;
  return true;
}

bool known_stamp_of(const std::string& host_dir, DirectoryStamp* out) {
  if (known_stamp_of_walk(host_dir, out)) return true;
  if (!stamp_of(host_dir, out)) return false;
  know_stamp(host_dir, *out);
  return true;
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

// Whether fields match one of the templates.
bool matches_any(const std::vector<FcbName>& templates, const FcbName& fields) {
  return std::any_of(templates.begin(), templates.end(),
                     [&](const FcbName& pattern) { return fcb_matches(pattern, fields); });
}

// Starts at 1: an entry's round 0 is never the current one.
std::atomic<uint32_t> g_round{1};

bool is_current(const DosEntry& entry, uint32_t round) {
  return entry.attributes >= 0 && entry.attributes_round == round;
}

// The attributes of an entry of listing, looked up by name from its open
// directory dir_fd (no walk down the whole path); a link, or any entry
// when the directory is not open (dir_fd < 0), by path.
uint8_t attributes_from(int dir_fd, const DosListing& listing, const DosEntry& entry) {
  if (entry.link_target != nullptr || dir_fd < 0) {
    return dos_attributes_of(listing.host_path(entry), entry.host_name, entry.is_directory, listing.on_vfat);
  }
  return dos_attributes_at(dir_fd, listing.host_dir, entry.host_name, entry.is_directory, listing.on_vfat);
}

// The templates of the latest searches, while a walk is open: a walk asks
// every directory the same, so a directory it reads is read with them.
const std::vector<FcbName>* walk_templates() { return dos_walk_is_open() ? &g_recent_templates : nullptr; }

// The subdirectories of listing (at DOS path length dos_length) that a
// walk may enter next, in its order: those a search with one of the
// templates gives for the directory bit (hidden and system ones it does
// not), whose DOS path stays within the limit. Reading the others ahead
// would be for nothing.
std::vector<ReadAheadDir> walk_next(const DosListing& listing, size_t dos_length,
                                    const std::vector<FcbName>& templates) {
  std::vector<ReadAheadDir> next;
  const uint32_t round = dos_attributes_round();
  const size_t below = dos_length + (dos_length == 0 ? 0 : 1);
  for (const DosEntry& entry : listing.entries) {
    if (!entry.is_directory || below + entry.dos_name.size() > dos_directory_limit) continue;
    if (!matches_any(templates, entry.fields)) continue;
    if (is_current(entry, round) && (entry.attributes & (dos_attr::hidden | dos_attr::system)) != 0) continue;
    next.push_back(ReadAheadDir{listing.host_path(entry), below + entry.dos_name.size()});
  }
  return next;
}

// A directory read ahead of a walk, on a worker thread: the listing, the
// attributes the walk will ask for and where it may go on from there.
ReadAheadListing read_for_walk(const std::string& root, const ReadAheadDir& dir,
                               const std::vector<FcbName>& templates) {
  ReadAheadListing ahead;
  ahead.round = dos_attributes_round();
  ahead.listing = DosListing::read(root, dir.host_dir, &ahead.stamp, &templates);
  if (ahead.listing == nullptr) return ahead;
  ahead.settled = is_settled(ahead.stamp);
  ahead.next = walk_next(*ahead.listing, dir.dos_length, templates);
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

// The attributes of entries of a listing worked out on the workers and on
// the thread that asked, each taking the next entry no thread has taken
// yet: each result is written by one thread only, and a thread held up by
// the scheduler holds up no share of the others. The results go into the
// entries once every share is taken back; an entry left undone (a worker
// out of memory) is worked out when asked for.
struct AttributeWork {
  struct Share : HelperShare {
    AttributeWork* work = nullptr;
  };
  const DosListing* listing = nullptr;
  const std::vector<const DosEntry*>* wanted = nullptr;
  std::vector<int16_t> results;  // -1: not worked out
  int dir_fd = -1;               // O_PATH
  std::atomic<size_t> next{0};   // the first entry not yet taken

  void run() {
    for (;;) {
      const size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= wanted->size()) break;
      results[i] = attributes_from(dir_fd, *listing, *(*wanted)[i]);
    }
  }
  // Only Shares are handed out with run_share.
  static void run_share(HelperShare* share) {
    static_cast<Share*>(share)->work->run();  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
  }
};

}  // namespace

uint32_t dos_attributes_round() { return g_round.load(std::memory_order_relaxed); }

void dos_attributes_expire() { g_round.fetch_add(1, std::memory_order_relaxed); }

std::shared_ptr<DosListing> DosListing::read(const std::string& root, const std::string& host_dir,
                                             DirectoryStamp* stamp, const std::vector<FcbName>* templates) {
  std::vector<std::string> host_names;
  std::vector<HostEntry> found;
  const OpenDirectory directory(host_dir);
  if (directory.fd < 0 || !read_host_entries(root, host_dir, directory.fd, stamp, &host_names, &found)) return nullptr;

  auto listing = std::make_shared<DosListing>();
  listing->host_dir = host_dir;
  listing->stamp = *stamp;
  listing->settled = is_settled(*stamp);
  listing->on_vfat = dos_on_vfat(stamp->device, host_dir);
  // The entries are built once, in their final order.
  std::vector<uint32_t> order;
  std::vector<std::string> dos_names = dos_names_in_order(host_names, &order);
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
  // With templates (a read ahead of a walk), the attributes of the entries
  // that match one are worked out before the directory is closed, each
  // looked up from it by name.
  if (templates != nullptr) {
    const uint32_t round = dos_attributes_round();
    for (const DosEntry& entry : entries) {
      if (!matches_any(*templates, entry.fields)) continue;
      entry.attributes = attributes_from(directory.fd, *listing, entry);
      entry.attributes_round = round;
    }
  }
  return listing;
}

DosListing::DosListing() = default;

DosListing::~DosListing() = default;

uint8_t DosListing::attributes(const DosEntry& entry) const {
  const uint32_t round = dos_attributes_round();
  if (!is_current(entry, round)) {
    entry.attributes = attributes_from(-1, *this, entry);
    entry.attributes_round = round;
  }
  return static_cast<uint8_t>(entry.attributes);
}

std::vector<const DosEntry*> DosListing::unread_entries(const std::vector<FcbName>* templates) const {
  const uint32_t round = dos_attributes_round();
  std::vector<const DosEntry*> unread;
  for (const DosEntry& entry : entries) {
    if (is_current(entry, round)) continue;
    if (templates != nullptr && !matches_any(*templates, entry.fields)) continue;
    unread.push_back(&entry);
  }
  return unread;
}

void DosListing::read_attributes(const std::vector<const DosEntry*>& wanted) const {
  // Below batch_from, an entry is looked up by its path.
  if (wanted.size() < batch_from) {
    for (const DosEntry* entry : wanted) attributes(*entry);
    return;
  }
  // Many are looked up by name from the directory, on the workers too:
  // kept for the start-up in a directory of 100,000 long names (bench/, all
  // processors): 0.56 s against 1.05 s on the program's thread alone.
  AttributeWork work;
  work.listing = this;
  work.wanted = &wanted;
  work.results.assign(wanted.size(), -1);
  work.dir_fd = open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::vector<AttributeWork::Share> shares(helper_count());
  std::vector<HelperShare*> handed_out;
  for (AttributeWork::Share& share : shares) {
    share.run = AttributeWork::run_share;
    share.work = &work;
    handed_out.push_back(&share);
  }
  helpers_hand_out(handed_out.data(), handed_out.size());
  // This thread works beside the workers; all are taken back before any
  // result is read.
  work.run();
  helpers_take_back(handed_out.data(), handed_out.size(), false);
  if (work.dir_fd >= 0) close(work.dir_fd);
  const uint32_t round = dos_attributes_round();
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (work.results[i] < 0) continue;
    wanted[i]->attributes = work.results[i];
    wanted[i]->attributes_round = round;
  }
}

std::string DosListing::host_path(const DosEntry& entry) const {
  return entry.link_target ? *entry.link_target : joined(host_dir, entry.host_name);
}

std::shared_ptr<const DosListing> dos_listing(const std::string& root, const std::string& host_dir) {
  static std::string& key = *new std::string;
  build_key(root, host_dir, &key);
  DirectoryStamp stamp;
  auto cached = g_cache.find(key);
  if (cached != g_cache.end()) {
    if (!known_stamp_of(host_dir, &stamp)) return nullptr;
    g_ages.splice(g_ages.begin(), g_ages, cached->second.age);
    if (cached->second.settled && cached->second.stamp == stamp) return cached->second.listing;
  }
  // A directory not yet cached is stamped from its open descriptor; one
  // read ahead is checked against its stamp now, as a cached one.
  std::shared_ptr<const DosListing> listing;
  ReadAheadListing ahead;
  bool settled = false;
  // A listing read ahead for the walk now open, in this round, stands for
  // the directory as the walk finds it, as one the walk reads itself would:
  // its stamp is the one the walk knows from now on. Any other is checked
  // against the directory as it is now; one changed within a tick of its
  // read is read again.
  if (cached == g_cache.end() && take_read_ahead(root, host_dir, &ahead) && ahead.settled &&
      (dos_walk_is_open() && ahead.round == dos_attributes_round()
           ? !known_stamp_of_walk(host_dir, &stamp) || stamp == ahead.stamp
           : known_stamp_of(host_dir, &stamp) && stamp == ahead.stamp)) {
    listing = std::move(ahead.listing);
    stamp = ahead.stamp;
    settled = true;
    know_stamp(host_dir, stamp);
  } else {
    listing = DosListing::read(root, host_dir, &stamp, walk_templates());
    if (listing == nullptr) return nullptr;
    settled = is_settled(stamp);
    know_stamp(host_dir, stamp);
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
    ++g_evictions;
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

void dos_read_ahead_subdirectories(const std::string& root, const DosListing& listing, size_t dos_length,
                                   const std::vector<FcbName>& templates) {
  // Every subdirectory was cached at the last look and none has left the
  // cache since: nothing to read (the second pass of a walk).
  if (listing.subdirectories_cached_at == g_evictions) return;
  std::vector<ReadAheadDir> wanted = walk_next(listing, dos_length, templates);
  std::string key;
  std::erase_if(wanted, [&](const ReadAheadDir& dir) {
    build_key(root, dir.host_dir, &key);
    return g_cache.contains(key);
  });
  if (wanted.empty()) {
    listing.subdirectories_cached_at = g_evictions;
  } else {
    read_ahead(root, wanted, templates, read_for_walk);
  }
}

bool dos_directory_stamp(const std::string& host_dir, DirectoryStamp* out) { return known_stamp_of(host_dir, out); }

void dos_directories_changed() { g_known_stamps.clear(); }
