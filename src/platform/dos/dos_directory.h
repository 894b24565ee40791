// Listings of host directories as DOS sees them: every entry that exists
// for DOS under its 8.3 name, in byte order of those names. Listings are
// kept per host directory (a few, not a tree) and revalidated by its
// modification time, so that a walk reads each directory from the kernel
// once; their attributes last one round of searches only.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"

// What a listing is checked against: the directory itself and its time.
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const DirectoryStamp& other) const {
    return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct DosEntry {
  std::string host_name;  // as the host spells it
  std::string dos_name;   // "NAME.EXT", Shift-JIS
  FcbName fields;         // dos_name in FCB form
  // Where a link leads (inside the root); null for a plain entry, which
  // lies in the listing's directory under host_name. Kept small: a walk
  // caches a million entries.
  std::unique_ptr<const std::string> link_target;
  bool is_directory = false;
  // Worked out when first asked for in a search (attributes_round): each
  // search asks afresh, so that a change of attributes shows in the next.
  mutable int16_t attributes = -1;
  mutable uint32_t attributes_round = 0;
};

// The round of searches the attributes worked out now belong to; a new
// round begins with each wait for a key (dos_attributes_expire).
uint32_t dos_attributes_round();
// Attributes worked out so far are asked afresh from now on.
void dos_attributes_expire();

struct DosListing {
  std::string host_dir;  // canonical host path of the directory
  bool on_vfat = false;
  // The directory as it was read, and whether it had been still for a
  // tick of the clock by then (a change within that tick may go unseen).
  DirectoryStamp stamp;
  bool settled = false;
  std::vector<DosEntry> entries;    // byte order of dos_name
  std::vector<uint32_t> by_fields;  // indexes of entries in byte order of fields
  // The count of listings dropped from the cache when every subdirectory
  // of this one was last found cached; none such yet: the largest value.
  mutable uint64_t subdirectories_cached_at = UINT64_MAX;

  DosListing();
  ~DosListing();
  DosListing(const DosListing&) = delete;
  DosListing& operator=(const DosListing&) = delete;

  // The entry of these fields, or null.
  const DosEntry* find(const FcbName& fields) const;
  const DosEntry* find_host_name(const std::string& host_name) const;
  uint8_t attributes(const DosEntry& entry) const;
  // The entries whose attributes are not yet worked out, of those that
  // match one of the templates (of all with none).
  std::vector<const DosEntry*> unread_entries(const std::vector<FcbName>* templates) const;
  // Works out the attributes of these entries ahead, several at a time when
  // they are many (batch_from or more): each costs the kernel a few calls.
  static constexpr size_t batch_from = 256;
  void read_attributes(const std::vector<const DosEntry*>& wanted) const;
  // The entry itself on the host, links followed (inside the root).
  std::string host_path(const DosEntry& entry) const;

  // Reads host_dir (inside root) from the kernel, stamped from the open
  // directory; null when it cannot be read. With templates, the attributes
  // of the entries that match one are worked out too.
  static std::shared_ptr<DosListing> read(const std::string& root, const std::string& host_dir, DirectoryStamp* stamp,
                                          const std::vector<FcbName>* templates);
};

// The listing of host_dir (canonical, inside root; root canonical), or null
// when the directory cannot be read. Listings stay valid for their holders
// when the directory changes; the next call then reads it again.
std::shared_ptr<const DosListing> dos_listing(const std::string& root, const std::string& host_dir);

// Remembers the template of a search and gives the latest ones, newest
// first: a walk asks the same of every directory, so these are what a
// directory read next will be asked.
const std::vector<FcbName>& dos_remember_template(const FcbName& pattern);

// Has the subdirectories of listing that are not cached read ahead, for
// a walk that is about to enter them; the attributes of their entries
// that match one of the templates are worked out with them.
// dos_length is the length of the listing's DOS path.
void dos_read_ahead_subdirectories(const std::string& root, const DosListing& listing, size_t dos_length,
                                   const std::vector<FcbName>& templates);

// The stamp of host_dir, as first looked at in the walk now open if one
// is (on the program's own thread); false when it is no directory.
bool dos_directory_stamp(const std::string& host_dir, DirectoryStamp* out);
// The program wrote to its drives, or a walk ended: directories are
// looked at again.
void dos_directories_changed();
