#include "platform/dos/dos_search_store.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/dos/dos_paths.h"

namespace {

// What one directory gave this round, in one block of bytes: a walk keeps
// one for every directory of the tree (a million files: 100,000 of them),
// so each costs one map node and one allocation. The block holds pieces
// one after the other, each a kind byte, a 32-bit length and its bytes:
//   search: the pattern (11 bytes), the mask, then the records as given;
//   subdirectories: their count n, n 32-bit offsets in byte order of the
//     fields, then each its fields (11 bytes), its DOS name and its host
//     name (or a link's target), each ending in a zero byte.
struct DirectoryRecord {
  DirectoryStamp stamp;
  std::string packed;
};

constexpr char search_piece = 's';
constexpr char subdirectories_piece = 'd';
constexpr size_t piece_head = 1 + sizeof(uint32_t);

uint32_t read_u32(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void append_u32(std::string* out, uint32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out->append(bytes, sizeof value);
}

// The bytes after head of the piece of this kind that begins with head;
// null data when there is none.
std::string_view find_piece(const std::string& packed, char kind, std::string_view head) {
  for (size_t at = 0; at + piece_head <= packed.size();) {
    const uint32_t length = read_u32(packed.data() + at + 1);
    const std::string_view bytes(packed.data() + at + piece_head, length);
    if (packed[at] == kind && bytes.starts_with(head)) return bytes.substr(head.size());
    at += piece_head + length;
  }
  return {};
}

// The head of the search piece of pattern and mask.
std::string search_head(const FcbName& pattern, uint8_t mask) {
  std::string head(pattern.data(), pattern.size());
  head.push_back(static_cast<char>(mask));
  return head;
}

// What a round may keep: past it, further directories are read again by
// the next walk, as they were before anything was kept (memory stays
// bounded). Some 230 bytes a directory: on the bench's tree of a million
// files and 100,000 directories 12 MB keep 54,000 of them (8 MB: 36,000;
// the whole tree would take 23 MB). Its search on one processor: 8.1 s
// against 11.6 s with 8 MB; peak memory 30 MB (bench/), within the 32 MB
// a search of that tree may take.
constexpr size_t stored_bytes_limit = size_t{12} << 20;
// Bytes a record costs beyond its block: the map's node and bucket and the
// allocator's headers.
constexpr size_t record_overhead = sizeof(std::pair<const uint64_t, DirectoryRecord>) + 48;

// The program's own thread alone uses it. Records are found by a 64-bit
// hash of the root and the directory, not by the path itself (some 80
// bytes a record more): a record is used only while its directory's stamp
// (device, inode, time) is the one it was made with, so two directories
// whose keys meet cannot take each other's answers. Never destroyed:
// freeing it at exit would only delay the exit.
struct Store {
  uint32_t round = 0;
  size_t bytes = 0;
  std::unordered_map<uint64_t, DirectoryRecord> directories;
  std::string key;  // reused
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

uint64_t key_of(const std::string& root, const std::string& host_dir) {
  g_store.key.assign(root).append(1, '\0').append(host_dir);
  return std::hash<std::string>()(g_store.key);
}

// The record of host_dir while its directory is as it was; null otherwise.
DirectoryRecord* current_record(const std::string& root, const std::string& host_dir) {
  enter_round();
  const auto found = g_store.directories.find(key_of(root, host_dir));
  if (found == g_store.directories.end()) return nullptr;
  DirectoryStamp now;
  if (dos_directory_stamp(host_dir, &now) && now == found->second.stamp) return &found->second;
  return nullptr;
}

// Adds a piece of head and body to the record of listing's directory,
// unless that would pass the limit. A piece of that kind and head kept
// for the directory as it is stays (the same question gets the same
// answer); a record of the directory as it was before is started afresh.
// The block grows to its exact size.
void store_piece(const std::string& root, const DosListing& listing, char kind, std::string_view head,
                 std::string_view body) {
  if (!listing.settled) return;
  enter_round();
  const uint64_t key = key_of(root, listing.host_dir);
  auto found = g_store.directories.find(key);
  if (found != g_store.directories.end() && found->second.stamp == listing.stamp &&
      find_piece(found->second.packed, kind, head).data() != nullptr) {
    return;
  }
  if (found != g_store.directories.end() && !(found->second.stamp == listing.stamp)) {
    g_store.bytes -= found->second.packed.size();
    found->second.packed = std::string();
    found->second.stamp = listing.stamp;
  }
  const size_t piece = piece_head + head.size() + body.size();
  const size_t added = piece + (found == g_store.directories.end() ? record_overhead : 0);
  if (g_store.bytes + added > stored_bytes_limit) return;
  g_store.bytes += added;
  if (found == g_store.directories.end()) {
    found = g_store.directories.emplace(key, DirectoryRecord{listing.stamp, std::string()}).first;
  }
  std::string& packed = found->second.packed;
  std::string grown;
  grown.reserve(packed.size() + piece);
  grown.append(packed).push_back(kind);
  append_u32(&grown, static_cast<uint32_t>(head.size() + body.size()));
  grown.append(head).append(body);
  packed.swap(grown);
}

}  // namespace

bool dos_stored_search(const std::string& root, const std::string& host_dir, const FcbName& pattern, uint8_t mask,
                       std::string* records) {
  const DirectoryRecord* record = current_record(root, host_dir);
  if (record == nullptr) return false;
  const std::string_view found = find_piece(record->packed, search_piece, search_head(pattern, mask));
  if (found.data() == nullptr) return false;
  records->assign(found);
  return true;
}

bool dos_searches_stored(const std::string& root, const std::string& host_dir) {
  enter_round();
  return g_store.directories.contains(key_of(root, host_dir));
}

void dos_store_search(const std::string& root, const DosListing& listing, const FcbName& pattern, uint8_t mask,
                      const std::string& records) {
  store_piece(root, listing, search_piece, search_head(pattern, mask), records);
}

bool dos_stored_subdirectory(const std::string& root, const std::string& host_dir, const FcbName& fields,
                             std::string* dos_name, std::shared_ptr<const std::string>* host_path) {
  const DirectoryRecord* record = current_record(root, host_dir);
  if (record == nullptr) return false;
  const std::string_view piece = find_piece(record->packed, subdirectories_piece, {});
  if (piece.data() == nullptr) return false;
  const uint32_t count = read_u32(piece.data());
  const char* offsets = piece.data() + sizeof(uint32_t);
  const char* entries = offsets + sizeof(uint32_t) * count;
  // In the order of FcbName itself (char by char, as the listing sorts).
  const auto fields_at = [&](uint32_t index) {
    FcbName kept;
    std::memcpy(kept.data(), entries + read_u32(offsets + sizeof(uint32_t) * index), kept.size());
    return kept;
  };
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (fields_at(middle) < fields) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // The listing was whole: a name not among them is no subdirectory.
  if (low == count || fields_at(low) != fields) {
    dos_name->clear();
    host_path->reset();
    return true;
  }
  const char* name = entries + read_u32(offsets + sizeof(uint32_t) * low) + fields.size();
  const char* host = name + std::strlen(name) + 1;
  *dos_name = name;
  // A link's target is a whole path; a plain subdirectory lies in host_dir.
  *host_path = std::make_shared<const std::string>(host[0] == '/' ? std::string(host) : joined(host_dir, host));
  return true;
}

void dos_store_subdirectories(const std::string& root, const DosListing& listing) {
  std::string head;
  std::string entries;
  uint32_t count = 0;
  for (const uint32_t i : listing.by_fields) {
    const DosEntry& entry = listing.entries[i];
    if (!entry.is_directory) continue;
    append_u32(&head, static_cast<uint32_t>(entries.size()));
    ++count;
    entries.append(entry.fields.data(), entry.fields.size());
    entries.append(entry.dos_name).push_back('\0');
    entries.append(entry.link_target ? *entry.link_target : entry.host_name).push_back('\0');
  }
  std::string counted;
  append_u32(&counted, count);
  counted.append(head);
  store_piece(root, listing, subdirectories_piece, counted, entries);
}
