#include "platform/dos/dos_search_store.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/dos/dos_paths.h"

namespace {

// What one directory gave this round: kept in few allocations, since a
// walk keeps one for every directory of the tree.
struct DirectoryRecord {
  DirectoryStamp stamp;
  // The subdirectories, each its fields (11 bytes), then its DOS name and
  // its host name (or a link's target), each ending in a zero byte; the
  // offsets in byte order of the fields. Empty offsets, none stored.
  bool has_subdirectories = false;
  std::string subdirectories;
  std::vector<uint32_t> offsets;
  struct Search {
    FcbName pattern;
    uint8_t mask;
    std::shared_ptr<const StoredSearch> found;
  };
  std::vector<Search> searches;
};

// What a round may keep: past it, further directories are read again by
// the next walk, as they were before anything was kept (the count of a
// walk over a million files then costs what it did; memory stays bounded).
constexpr size_t stored_bytes_limit = size_t{8} << 20;
// Bytes an entry of the map costs beyond what its parts hold.
constexpr size_t record_overhead = 256;

// The program's own thread alone uses it. Never destroyed: freeing it at
// exit would only delay the exit.
struct Store {
  uint32_t round = 0;
  size_t bytes = 0;
  std::unordered_map<std::string, DirectoryRecord> directories;
  std::string key;  // reused: most look-ups keep no copy of it
};
Store& g_store = *new Store;

// Forgets what an earlier round found: its attributes are asked afresh.
void enter_round() {
  const uint32_t round = dos_attributes_round();
  if (g_store.round == round) return;
  g_store.round = round;
  g_store.bytes = 0;
  g_store.directories.clear();
}

std::string& directory_key(const std::string& root, const std::string& host_dir) {
  g_store.key.assign(root).append(1, '\0').append(host_dir);
  return g_store.key;
}

// The record of host_dir while its directory is as it was; null otherwise.
DirectoryRecord* current_record(const std::string& root, const std::string& host_dir) {
  enter_round();
  const auto found = g_store.directories.find(directory_key(root, host_dir));
  if (found == g_store.directories.end()) return nullptr;
  DirectoryStamp now;
  if (dos_directory_stamp(host_dir, &now) && now == found->second.stamp) return &found->second;
  return nullptr;
}

// The record that a listing's answers go into; null past the limit.
DirectoryRecord* record_for(const std::string& root, const DosListing& listing, size_t bytes) {
  if (!listing.settled) return nullptr;
  enter_round();
  auto found = g_store.directories.find(directory_key(root, listing.host_dir));
  if (found != g_store.directories.end() && !(found->second.stamp == listing.stamp)) {
    found->second = DirectoryRecord{};
    found->second.stamp = listing.stamp;
  }
  if (found == g_store.directories.end()) {
    bytes += g_store.key.size() + record_overhead;
    if (g_store.bytes + bytes > stored_bytes_limit) return nullptr;
    found = g_store.directories.emplace(g_store.key, DirectoryRecord{}).first;
    found->second.stamp = listing.stamp;
  } else if (g_store.bytes + bytes > stored_bytes_limit) {
    return nullptr;
  }
  g_store.bytes += bytes;
  return &found->second;
}

}  // namespace

std::shared_ptr<const StoredSearch> dos_stored_search(const std::string& root, const std::string& host_dir,
                                                      const FcbName& pattern, uint8_t mask) {
  const DirectoryRecord* record = current_record(root, host_dir);
  if (record == nullptr) return nullptr;
  for (const DirectoryRecord::Search& search : record->searches) {
    if (search.pattern == pattern && search.mask == mask) return search.found;
  }
  return nullptr;
}

bool dos_searches_stored(const std::string& root, const std::string& host_dir) {
  enter_round();
  return g_store.directories.contains(directory_key(root, host_dir));
}

void dos_store_search(const std::string& root, const DosListing& listing, const FcbName& pattern, uint8_t mask,
                      std::string records) {
  DirectoryRecord* record = record_for(root, listing, records.size() + sizeof(DirectoryRecord::Search) + 48);
  if (record == nullptr) return;
  auto search = std::make_shared<StoredSearch>();
  search->stamp = listing.stamp;
  search->records = std::move(records);
  search->records.shrink_to_fit();
  for (DirectoryRecord::Search& kept : record->searches) {
    if (kept.pattern == pattern && kept.mask == mask) {
      kept.found = std::move(search);
      return;
    }
  }
  record->searches.push_back(DirectoryRecord::Search{pattern, mask, std::move(search)});
}

bool dos_stored_subdirectory(const std::string& root, const std::string& host_dir, const FcbName& fields,
                             std::string* dos_name, std::shared_ptr<const std::string>* host_path) {
  const DirectoryRecord* record = current_record(root, host_dir);
  if (record == nullptr || !record->has_subdirectories) return false;
  const char* bytes = record->subdirectories.data();
  // In the order of FcbName itself (char by char, as the listing sorts).
  const auto fields_at = [&](uint32_t offset) {
    FcbName kept;
    std::memcpy(kept.data(), bytes + offset, kept.size());
    return kept;
  };
  const auto at = std::lower_bound(record->offsets.begin(), record->offsets.end(), fields,
                                   [&](uint32_t offset, const FcbName& wanted) { return fields_at(offset) < wanted; });
  // The listing was whole: a name not among them is no subdirectory.
  if (at == record->offsets.end() || fields_at(*at) != fields) {
    dos_name->clear();
    host_path->reset();
    return true;
  }
  const char* name = bytes + *at + fields.size();
  const char* host = name + std::strlen(name) + 1;
  *dos_name = name;
  // A link's target is a whole path; a plain subdirectory lies in host_dir.
  *host_path = std::make_shared<const std::string>(host[0] == '/' ? std::string(host) : joined(host_dir, host));
  return true;
}

void dos_store_subdirectories(const std::string& root, const DosListing& listing) {
  std::string packed;
  std::vector<uint32_t> offsets;
  for (const uint32_t i : listing.by_fields) {
    const DosEntry& entry = listing.entries[i];
    if (!entry.is_directory) continue;
    offsets.push_back(static_cast<uint32_t>(packed.size()));
    packed.append(entry.fields.data(), entry.fields.size());
    packed.append(entry.dos_name).push_back('\0');
    packed.append(entry.link_target ? *entry.link_target : entry.host_name).push_back('\0');
  }
  DirectoryRecord* record = record_for(root, listing, packed.size() + 4 * offsets.size());
  if (record == nullptr || record->has_subdirectories) return;
  record->has_subdirectories = true;
  record->subdirectories = std::move(packed);
  record->offsets = std::move(offsets);
}
