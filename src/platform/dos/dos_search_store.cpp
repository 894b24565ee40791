#include "platform/dos/dos_search_store.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct StoredSubdirectory {
  FcbName fields;
  std::string dos_name;
  std::shared_ptr<const std::string> host_path;
};

struct StoredSubdirectories {
  DirectoryStamp stamp;
  std::vector<StoredSubdirectory> entries;  // byte order of fields
};

// Both kept for the round they were found in; the program's own thread
// alone uses them. Never destroyed: freeing them at exit would only delay it.
struct Store {
  uint32_t round = 0;
  std::unordered_map<std::string, std::shared_ptr<const StoredSearch>> searches;
  std::unordered_map<std::string, StoredSubdirectories> subdirectories;
  std::string key;  // reused: most look-ups keep no copy of it
};
Store& g_store = *new Store;

// Forgets what an earlier round found: its attributes are asked afresh.
void enter_round() {
  const uint32_t round = dos_attributes_round();
  if (g_store.round == round) return;
  g_store.round = round;
  g_store.searches.clear();
  g_store.subdirectories.clear();
}

std::string& directory_key(const std::string& root, const std::string& host_dir) {
  g_store.key.assign(root).append(1, '\0').append(host_dir);
  return g_store.key;
}

std::string& search_key(const std::string& root, const std::string& host_dir, const FcbName& pattern,
                              uint8_t mask) {
  directory_key(root, host_dir).append(1, '\0').append(pattern.data(), pattern.size());
  g_store.key.push_back(static_cast<char>(mask));
  return g_store.key;
}

bool unchanged(const std::string& host_dir, const DirectoryStamp& stamp) {
  DirectoryStamp now;
  return dos_directory_stamp(host_dir, &now) && now == stamp;
}

}  // namespace

std::shared_ptr<const StoredSearch> dos_stored_search(const std::string& root, const std::string& host_dir,
                                                      const FcbName& pattern, uint8_t mask) {
  enter_round();
  const auto found = g_store.searches.find(search_key(root, host_dir, pattern, mask));
  if (found == g_store.searches.end()) return nullptr;
  if (!unchanged(host_dir, found->second->stamp)) {
    g_store.searches.erase(found);
    return nullptr;
  }
  return found->second;
}

void dos_store_search(const std::string& root, const DosListing& listing, const FcbName& pattern, uint8_t mask,
                      std::string records) {
  if (!listing.settled) return;
  enter_round();
  auto search = std::make_shared<StoredSearch>();
  search->stamp = listing.stamp;
  search->records = std::move(records);
  search->records.shrink_to_fit();
  g_store.searches[search_key(root, listing.host_dir, pattern, mask)] = std::move(search);
}

bool dos_stored_subdirectory(const std::string& root, const std::string& host_dir, const FcbName& fields,
                             std::string* dos_name, std::shared_ptr<const std::string>* host_path) {
  enter_round();
  const auto found = g_store.subdirectories.find(directory_key(root, host_dir));
  if (found == g_store.subdirectories.end()) return false;
  if (!unchanged(host_dir, found->second.stamp)) {
    g_store.subdirectories.erase(found);
    return false;
  }
  const std::vector<StoredSubdirectory>& entries = found->second.entries;
  const auto at = std::lower_bound(entries.begin(), entries.end(), fields,
                                   [](const StoredSubdirectory& entry, const FcbName& wanted) {
                                     return entry.fields < wanted;
                                   });
  // The listing was whole: a name not among them is no subdirectory.
  if (at == entries.end() || at->fields != fields) {
    dos_name->clear();
    host_path->reset();
    return true;
  }
  *dos_name = at->dos_name;
  *host_path = at->host_path;
  return true;
}

void dos_store_subdirectories(const std::string& root, const DosListing& listing) {
  if (!listing.settled) return;
  enter_round();
  StoredSubdirectories stored;
  stored.stamp = listing.stamp;
  for (const uint32_t i : listing.by_fields) {
    const DosEntry& entry = listing.entries[i];
    if (!entry.is_directory) continue;
    stored.entries.push_back(
        StoredSubdirectory{entry.fields, entry.dos_name, std::make_shared<const std::string>(listing.host_path(entry))});
  }
  stored.entries.shrink_to_fit();
  g_store.subdirectories.insert_or_assign(directory_key(root, listing.host_dir), std::move(stored));
}
