#include "platform/dos/dos_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <unordered_map>

#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_helpers.h"
#include "platform/dos/dos_paths.h"

namespace {

// The directories a search is in and their neighbours, not the tree:
// memory follows what is listed (some 30 bytes an entry beside its name);
// past either limit the oldest listing goes first.
constexpr size_t cache_listing_limit = 1024;
constexpr size_t cache_entry_limit = size_t{1} << 17;

struct CachedListing {
  std::shared_ptr<const DosListing> listing;
  std::list<std::string>::iterator age;
};

// Never destroyed: freeing a large listing at exit would only delay the exit.
std::unordered_map<std::string, CachedListing>& g_cache = *new std::unordered_map<std::string, CachedListing>;
std::list<std::string>& g_ages = *new std::list<std::string>;  // most recently used first
size_t g_cached_entries = 0;

// Starts at 1: an entry's round 0 is never the current one.
std::atomic<uint32_t> g_round{1};
uint64_t g_writes = 0;

bool stamp_of(const std::string& host_dir, DirectoryStamp* out) {
  struct stat info {};
  if (stat(host_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  out->device = info.st_dev;
  out->inode = info.st_ino;
  out->modified = info.st_mtim;
  out->changed = info.st_ctim;
  return true;
}

DosExtension extension_of_key(uint32_t key) {
  DosExtension extension;
  extension.bytes = {static_cast<char>(key & 0xFF), static_cast<char>((key >> 8) & 0xFF),
                     static_cast<char>((key >> 16) & 0xFF)};
  extension.length = static_cast<uint8_t>(key >> 24);
  return extension;
}

bool entry_below(const DosEntry& a, const DosEntry& b) { return dos_name_below(a.name, b.name); }

// The attributes of the entries of a listing worked out on the workers and
// on the thread that asked, each taking the next entry no thread has taken
// yet: each result is written by one thread only, and a thread held up by
// the scheduler holds up no share of the others. The results go into the
// listing once every share is taken back; an entry left undone (a worker
// out of memory) is worked out when asked for.
struct AttributeWork {
  struct Share : HelperShare {
    AttributeWork* work = nullptr;
  };
  const DosListing* listing = nullptr;
  const std::vector<DosEntry>* wanted = nullptr;
  std::vector<int16_t> results;  // -1: not worked out
  int dir_fd = -1;               // O_PATH
  std::atomic<size_t> next{0};   // the first entry not yet taken

  void run() {
    for (;;) {
      const size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= wanted->size()) break;
      results[i] = listing->look_up_attributes((*wanted)[i], dir_fd);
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

uint64_t dos_writes_so_far() { return g_writes; }

void dos_directories_changed() { ++g_writes; }

bool DosListing::read(const std::string& root, const std::string& dir, int dir_fd) {
  if (!read_host_entries(root, dir, dir_fd, &stamp, &host)) return false;
  host_dir = dir;
  settled = stamp_is_settled(stamp);
  facts = &dos_device_facts(stamp.device, host_dir);
  return true;
}

const std::vector<uint32_t>& DosListing::extension_keys() const {
  if (extension_key_of.size() != host.size()) {
    extension_key_of.resize(host.size());
    uint32_t last_key = UINT32_MAX;  // names of one extension often come together
    for (size_t i = 0; i < host.size(); ++i) {
      const uint32_t key = dos_extension_of(host.name(i)).key();
      extension_key_of[i] = key;
      if (key != last_key && std::find(distinct_keys.begin(), distinct_keys.end(), key) == distinct_keys.end()) {
        distinct_keys.push_back(key);
      }
      last_key = key;
    }
  }
  return extension_key_of;
}

void DosListing::clear() {
  host_dir.clear();
  facts = nullptr;
  stamp = DirectoryStamp{};
  settled = false;
  host.names.clear();
  host.starts.clear();
  host.kinds.clear();
  host.link_targets.clear();
  host.mount_root = false;
  extension_key_of.clear();
  distinct_keys.clear();
  groups_used = 0;
  attributes_known.clear();
}

// The returned group lasts until the next group is worked out.
const DosListing::Group& DosListing::group(uint32_t key) const {
  for (size_t i = 0; i < groups_used; ++i) {
    if (groups[i].key == key) return groups[i];
  }
  const std::vector<uint32_t>& keys = extension_keys();
  members.clear();
  for (uint32_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) members.push_back(i);
  }
  if (groups_used == groups.size()) groups.emplace_back();
  Group& made = groups[groups_used++];
  made.key = key;
  const HostNameList names{host.names.data(), host.starts.data(), host.size(), host.names.size()};
  dos_name_group(names, members, &made.entries);
  return made;
}

bool DosListing::find(const FcbName& fields, DosEntry* out) const {
  const DosName wanted = dos_name_of_fields(fields);
  // The extension comes from its own field: the base field of a name
  // typed by the user may hold a dot of its own.
  DosExtension extension;
  constexpr size_t extension_at = 8;
  size_t extension_end = extension_at + 3;
  while (extension_end > extension_at && fields[extension_end - 1] == ' ') --extension_end;
  for (size_t i = extension_at; i < extension_end; ++i) extension.bytes[extension.length++] = fields[i];
  const std::vector<NamedEntry>& entries = group(extension.key()).entries;
  const auto at =
      std::lower_bound(entries.begin(), entries.end(), wanted,
                       [](const NamedEntry& entry, const DosName& key) { return dos_name_below(entry.name, key); });
  if (at == entries.end() || at->name != wanted) return false;
  *out = DosEntry{at->index, at->name};
  return true;
}

bool DosListing::find_host_name(std::string_view wanted, DosEntry* out) const {
  for (uint32_t i = 0; i < host.size(); ++i) {
    if (host.name(i) != wanted) continue;
    for (const NamedEntry& entry : group(extension_keys()[i]).entries) {
      if (entry.index != i) continue;
      *out = DosEntry{i, entry.name};
      return true;
    }
  }
  return false;
}

std::vector<DosEntry> DosListing::matching(const FcbName& pattern) const {
  std::vector<DosEntry> found;
  matching(pattern, &found);
  return found;
}

void DosListing::matching(const FcbName& pattern, std::vector<DosEntry>* out) const {
  extension_keys();
  std::vector<DosEntry>& found = *out;
  found.clear();
  size_t groupsmatched = 0;
  // A template whose name field is all wild ("*.LG", "*") takes every name
  // of the extensions it matches.
  const bool any_base = std::all_of(pattern.begin(), pattern.begin() + 8, [](char c) { return c == '?'; });
  for (const uint32_t key : distinct_keys) {
    if (!fcb_extension_matches(pattern, extension_of_key(key))) continue;
    ++groupsmatched;
    for (const NamedEntry& entry : group(key).entries) {
      if (any_base || fcb_matches(pattern, fcb_from_dos_name(dos_name_text(entry.name)))) {
        found.push_back({entry.index, entry.name});
      }
    }
  }
  // Each group is in order already; several are merged.
  if (groupsmatched > 1) std::sort(found.begin(), found.end(), entry_below);
}

void DosListing::directories(std::vector<DosEntry>* out) const {
  const std::vector<uint32_t>& keys = extension_keys();
  std::vector<uint32_t> with_directories;
  for (uint32_t i = 0; i < host.size(); ++i) {
    if (host.is_directory(i) &&
        std::find(with_directories.begin(), with_directories.end(), keys[i]) == with_directories.end()) {
      with_directories.push_back(keys[i]);
    }
  }
  std::vector<DosEntry>& found = *out;
  found.clear();
  for (const uint32_t key : with_directories) {
    for (const NamedEntry& entry : group(key).entries) {
      if (host.is_directory(entry.index)) found.push_back({entry.index, entry.name});
    }
  }
  if (with_directories.size() > 1) std::sort(found.begin(), found.end(), entry_below);
}

std::string DosListing::host_path(const DosEntry& entry) const {
  const std::string* target = host.link_target(entry.index);
  return target != nullptr ? *target : joined(host_dir, std::string(host.name(entry.index)));
}

uint8_t DosListing::attributes(const DosEntry& entry, int dir_fd) const {
  if (attributes_known.size() != host.size()) attributes_known.resize(host.size());
  Attribute& known = attributes_known[entry.index];
  const uint32_t round = dos_attributes_round();
  if (known.value < 0 || known.round != round) {
    known.value = look_up_attributes(entry, dir_fd);
    known.round = round;
  }
  return static_cast<uint8_t>(known.value);
}

uint8_t DosListing::look_up_attributes(const DosEntry& entry, int dir_fd) const {
  const char* name = host_name(entry).data();
  if (host.link_target(entry.index) != nullptr || dir_fd < 0) {
    return dos_attributes_of(host_path(entry), name, is_directory(entry), *facts);
  }
  return dos_attributes_at(dir_fd, host_dir, name, is_directory(entry), *facts);
}

void DosListing::read_attributes(const std::vector<DosEntry>& wanted) const {
  if (attributes_known.size() != host.size()) attributes_known.resize(host.size());
  const uint32_t round = dos_attributes_round();
  std::vector<DosEntry> unread;
  for (const DosEntry& entry : wanted) {
    const Attribute& known = attributes_known[entry.index];
    if (known.value < 0 || known.round != round) unread.push_back(entry);
  }
  // Below batch_from, an entry is looked up by its path when asked.
  if (unread.size() < batch_from) return;
  // Many are looked up by name from the directory, on the workers too:
  // kept for the start-up in a directory of 100,000 long names (bench/, all
  // processors): 0.56 s against 1.05 s on the program's thread alone.
  AttributeWork work;
  work.listing = this;
  work.wanted = &unread;
  work.results.assign(unread.size(), -1);
  const OpenDirectory directory(host_dir.c_str(), O_PATH);
  work.dir_fd = directory.fd;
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
  for (size_t i = 0; i < unread.size(); ++i) {
    if (work.results[i] < 0) continue;
    attributes_known[unread[i].index] = Attribute{work.results[i], round};
  }
}

std::shared_ptr<const DosListing> dos_listing(const std::string& root, const std::string& host_dir) {
  static std::string& key = *new std::string;
  key.assign(root).append(1, '\0').append(host_dir);
  auto cached = g_cache.find(key);
  if (cached != g_cache.end()) {
    DirectoryStamp now;
    if (!stamp_of(host_dir, &now)) return nullptr;
    g_ages.splice(g_ages.begin(), g_ages, cached->second.age);
    const DosListing& kept = *cached->second.listing;
    if (kept.settled && kept.stamp == now) return cached->second.listing;
  }
  auto listing = std::make_shared<DosListing>();
  {
    const OpenDirectory directory(host_dir.c_str());
    if (directory.fd < 0 || !listing->read(root, host_dir, directory.fd)) return nullptr;
  }
  if (cached == g_cache.end()) {
    g_ages.push_front(key);
    cached = g_cache.emplace(key, CachedListing{}).first;
    cached->second.age = g_ages.begin();
  } else {
    g_cached_entries -= cached->second.listing->host.size();
  }
  g_cached_entries += listing->host.size();
  cached->second.listing = listing;
  // The listing just read stays, however large.
  while (g_cache.size() > 1 && (g_cache.size() > cache_listing_limit || g_cached_entries > cache_entry_limit)) {
    const auto oldest = g_cache.find(g_ages.back());
    g_cached_entries -= oldest->second.listing->host.size();
    g_cache.erase(oldest);
    g_ages.pop_back();
  }
  return listing;
}
