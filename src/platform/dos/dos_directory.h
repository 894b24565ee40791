// Listings of host directories as DOS sees them: every entry that exists
// for DOS under its 8.3 name, in byte order of those names. A listing
// keeps the host names as read and works out the DOS names of one
// extension at a time, when a search or a look-up first asks for it: a
// directory of 200,000 names that is asked for its *.LG files names only
// those. Listings are kept per host directory (a few, not a tree) and
// revalidated by their stamp; their attributes last one round of searches.
// The program's own thread alone uses them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_host_entries.h"
#include "platform/dos/dos_names.h"

// The round of searches the attributes worked out now belong to; a new
// round begins with each wait for a key (dos_attributes_expire).
uint32_t dos_attributes_round();
// Attributes worked out so far are asked afresh from now on.
void dos_attributes_expire();

// Counts the program's writes to its drives (dos_directories_changed):
// what was found before a write is not taken for what is there after it.
uint64_t dos_writes_so_far();
// The program wrote to its drives.
void dos_directories_changed();

// An entry of a listing as DOS sees it.
struct DosEntry {
  uint32_t index = 0;  // among the listing's host entries
  DosName name{};
};

struct DeviceFacts;  // dos_attributes.h

struct DosListing {
  std::string host_dir;                // canonical host path of the directory
  const DeviceFacts* facts = nullptr;  // of its file system
  // The directory as it was read, and whether it had been still for a
  // tick of the clock by then (a change within that tick may go unseen).
  DirectoryStamp stamp;
  bool settled = false;
  HostEntries host;

  DosListing() = default;
  DosListing(const DosListing&) = delete;
  DosListing& operator=(const DosListing&) = delete;

  // The entry of these fields; false when there is none.
  bool find(const FcbName& fields, DosEntry* out) const;
  bool find_host_name(std::string_view wanted, DosEntry* out) const;
  // The entries whose DOS names match the template, in byte order of the
  // names (into *out, its room kept).
  std::vector<DosEntry> matching(const FcbName& pattern) const;
  void matching(const FcbName& pattern, std::vector<DosEntry>* out) const;
  // Every subdirectory, in byte order of the names.
  void directories(std::vector<DosEntry>* out) const;

  std::string_view host_name(const DosEntry& entry) const { return host.name(entry.index); }
  bool is_directory(const DosEntry& entry) const { return host.is_directory(entry.index); }
  // The entry itself on the host, links followed (inside the root).
  std::string host_path(const DosEntry& entry) const;
  // The attribute byte, worked out at the first question of each round:
  // looked up from the open directory dir_fd where one is given, else by
  // path.
  uint8_t attributes(const DosEntry& entry, int dir_fd = -1) const;
  // Works out the attributes of these entries ahead, several at a time when
  // they are many (batch_from or more): each costs the kernel a few calls.
  static constexpr size_t batch_from = 256;
  void read_attributes(const std::vector<DosEntry>& wanted) const;
  // The attribute byte as it is now, looked up (from dir_fd where open).
  uint8_t look_up_attributes(const DosEntry& entry, int dir_fd) const;

  // Reads host_dir (inside root) from its open descriptor dir_fd; false
  // when it cannot be read.
  bool read(const std::string& root, const std::string& host_dir, int dir_fd);
  // Empty again, its room kept for the next read (a scan reads many).
  void clear();

  // Worked out of the names at the first question, the listing's own:
  // the extension of each entry, the groups named so far (the first
  // groups_used are this listing's; the rest are room kept by clear),
  // room to gather a group in, and the attributes of this round.
  struct Group {
    uint32_t key = 0;  // DosExtension::key
    std::vector<NamedEntry> entries;
  };
  struct Attribute {
    int16_t value = -1;
    uint32_t round = 0;
  };
  mutable std::vector<uint32_t> extension_key_of;
  mutable std::vector<uint32_t> distinct_keys;
  mutable std::vector<Group> groups;
  mutable size_t groups_used = 0;
  mutable std::vector<uint32_t> members;
  mutable std::vector<Attribute> attributes_known;

  const std::vector<uint32_t>& extension_keys() const;
  // The group lasts until the next group is worked out.
  const Group& group(uint32_t key) const;
};

// The listing of host_dir (canonical, inside root; root canonical), or null
// when the directory cannot be read. Listings stay valid for their holders
// when the directory changes; the next call then reads it again.
std::shared_ptr<const DosListing> dos_listing(const std::string& root, const std::string& host_dir);
