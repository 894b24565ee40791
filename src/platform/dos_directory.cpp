/*
 * Presents a host directory as DOS sees it, with short names and resolved links, and caches the
 * result. dos_listing stats the directory first and returns the cached listing only when its stamp
 * is unchanged and was settled at the last read. Otherwise read_listing gathers the entries that
 * classify accepts, names them together, sorts them and indexes them by FCB fields. Attributes are
 * worked out later, on the first request for an entry. The cache map and the age list hold the
 * same keys, so they have to change together.
 */
#include "platform/dos_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <list>

#include "platform/dos_attributes.h"

namespace {

// Enough for the walk of a large drive; the oldest listing goes first.
constexpr size_t cache_limit = 4096;

uint64_t g_reads = 0;

// Device and inode stand beside the time so that another directory put under the same path does
// not pass for the old one.
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const DirectoryStamp& other) const {
    return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct CachedListing {
  std::shared_ptr<const DosListing> listing;
  DirectoryStamp stamp;
  // A directory changed within one tick of the clock before it was read may
  // change again without a new time; such a listing is read again next time.
  bool settled = false;
  // Place of this listing's key in g_ages. List iterators survive a splice, so a hit moves its key
  // forward without a search.
  std::list<std::string>::iterator age;
};

std::unordered_map<std::string, CachedListing> g_cache;
std::list<std::string> g_ages;  // most recently used first

bool stamp_of(const std::string& host_dir, DirectoryStamp* out) {
  struct stat info {};
  if (stat(host_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  out->device = info.st_dev;
  out->inode = info.st_ino;
  out->modified = info.st_mtim;
  return true;
}

bool is_settled(const DirectoryStamp& stamp) {
  timespec now{};
  timespec tick{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) tick = {0, 10'000'000};
  const auto nanoseconds = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  // Two clock ticks, but at least 20 ms: a 4 ms tick gives 8 ms, which is raised to 20 ms. A
  // modification time in the future gives a negative age and so is not settled.
  const int64_t window = std::max<int64_t>(2 * nanoseconds(tick), 20'000'000);
  return nanoseconds(now) - nanoseconds(stamp.modified) > window;
}

// The slash after the prefix is required: /data/ab is not within /data/a, though its text begins
// that way. "/" has its own case because it already ends in the slash.
bool lies_within(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

struct HostEntry {
  std::string name;
  std::string path;
  bool is_directory;
};

// What a directory entry is for DOS; false when it does not exist for DOS
// (a link that is broken or leads out of the root, a link back to the
// directory or one of its ancestors, anything but a file or a directory).
bool classify(const std::string& root, const std::string& host_dir, const dirent& entry, HostEntry* out) {
  out->name = entry.d_name;
  out->path = host_dir == "/" ? "/" + out->name : host_dir + "/" + out->name;
  unsigned char type = entry.d_type;
  // Some file systems do not report the type here. lstat does not follow links, so a link still
  // goes through the checks below.
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (lstat(out->path.c_str(), &info) != 0) return false;
    type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  if (type == DT_DIR || type == DT_REG) {
    out->is_directory = type == DT_DIR;
    return true;
  }
  if (type != DT_LNK) return false;
  // The target comes back absolute and free of links, so root has to be in the same form for the
  // comparison below to hold.
  char* resolved = realpath(out->path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string target = resolved;
  std::free(resolved);
  struct stat info {};
  if (!lies_within(target, root) || stat(target.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    // A link in /r/a/b that leads to /r/a is refused here: a walk through it would come round to b
    // again.
    if (lies_within(host_dir, target)) return false;
    out->is_directory = true;
  } else if (S_ISREG(info.st_mode)) {
    out->is_directory = false;
  } else {
    return false;
  }
  out->path = target;
  return true;
}

std::shared_ptr<DosListing> read_listing(const std::string& root, const std::string& host_dir) {
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return nullptr;
  ++g_reads;
  std::vector<HostEntry> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    HostEntry host;
    if (classify(root, host_dir, *entry, &host)) found.push_back(std::move(host));
  }
  closedir(dir);

  std::vector<std::string> host_names;
  host_names.reserve(found.size());
  for (const HostEntry& host : found) host_names.push_back(host.name);
  // A short name depends on the other names in the directory, so all are passed at once; result i
  // belongs to found[i].
  const std::vector<std::string> dos_names = dos_names_for(host_names);

  auto listing = std::make_shared<DosListing>();
  listing->host_dir = host_dir;
  listing->on_vfat = dos_on_vfat(host_dir);
  listing->entries.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    DosEntry entry;
    entry.host_name = std::move(found[i].name);
    entry.dos_name = dos_names[i];
    entry.fields = fcb_from_dos_name(entry.dos_name);
    entry.host_path = std::move(found[i].path);
    entry.is_directory = found[i].is_directory;
    listing->entries.push_back(std::move(entry));
  }
  // The sort has to come before the index, which stores positions in entries.
  std::sort(listing->entries.begin(), listing->entries.end(),
            [](const DosEntry& a, const DosEntry& b) { return a.dos_name < b.dos_name; });
  for (size_t i = 0; i < listing->entries.size(); ++i) {
    const FcbName& fields = listing->entries[i].fields;
    listing->by_fields.emplace(std::string(fields.begin(), fields.end()), i);
  }
  return listing;
}

}  // namespace

const DosEntry* DosListing::find(const FcbName& fields) const {
  const auto it = by_fields.find(std::string(fields.begin(), fields.end()));
  return it == by_fields.end() ? nullptr : &entries[it->second];
}

const DosEntry* DosListing::find_host_name(const std::string& host_name) const {
  for (const DosEntry& entry : entries) {
    if (entry.host_name == host_name) return &entry;
  }
  return nullptr;
}

// A negative value means not worked out yet. The result is kept in the entry although the listing
// is const, so holders of the same listing share it.
uint8_t DosListing::attributes(const DosEntry& entry) const {
  if (entry.attributes < 0) {
    entry.attributes = dos_attributes_of(entry.host_path, entry.host_name, entry.is_directory, on_vfat);
  }
  return static_cast<uint8_t>(entry.attributes);
}

std::shared_ptr<const DosListing> dos_listing(const std::string& root, const std::string& host_dir) {
  // A NUL cannot occur in a path, so /a with /b/c and /a/b with /c give different keys.
  const std::string key = root + '\0' + host_dir;
  DirectoryStamp stamp;
  // The stamp is taken before the read, so a change that gives the directory a new time during the
  // read shows as a difference on the next call.
  if (!stamp_of(host_dir, &stamp)) return nullptr;
  auto cached = g_cache.find(key);
  if (cached != g_cache.end()) {
    g_ages.splice(g_ages.begin(), g_ages, cached->second.age);
    if (cached->second.settled && cached->second.stamp == stamp) return cached->second.listing;
  }
  std::shared_ptr<const DosListing> listing = read_listing(root, host_dir);
  if (listing == nullptr) return nullptr;
  if (cached == g_cache.end()) {
    g_ages.push_front(key);
    cached = g_cache.emplace(key, CachedListing{}).first;
    cached->second.age = g_ages.begin();
  }
  cached->second.listing = listing;
  cached->second.stamp = stamp;
  cached->second.settled = is_settled(stamp);
  while (g_cache.size() > cache_limit) {
    g_cache.erase(g_ages.back());
    g_ages.pop_back();
  }
  return listing;
}

uint64_t dos_directory_reads() { return g_reads; }
