// The scan of the subtree a walk can enter, made when the walk begins: a
// stack of directories shared by the workers and the program's thread,
// last in first out, each thread doing one directory's whole work (its
// read, the DOS names of the entries that matter, their attributes, their
// order), the scan ending when every thread is idle. What the walk's
// searches will ask of each directory is worked out there and kept, not
// its listing: the answers of its searches and its subdirectories, some
// 40 bytes a directory beside them. A walk is then answered from the scan,
// each directory read once however often the round walks it; a later walk
// first has every directory looked at again, on all threads the same way,
// and what changed since the scan is read afresh.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"

// A search a walk asks of every directory: its template and mask.
struct ScanTemplate {
  FcbName pattern{};
  uint8_t mask = 0;
  bool operator==(const ScanTemplate& other) const = default;
};

struct ScannedDirectory;

// A subdirectory as its directory's listing gave it.
struct ScannedSubdirectory {
  std::string_view dos_name;
  // Its name in the directory, or a link's whole target (which begins
  // with "/").
  std::string_view host_name;
  // Where the scan went on: null where it did not (a subdirectory the
  // searches did not give, one past the DOS path limit, one refused).
  ScannedDirectory* scanned = nullptr;
  // No search permission for the user: a walk does not enter it.
  bool refused = false;
};

// One directory as the scan found it. Kept small (48 bytes): a tree of a
// million files has a hundred thousand of them.
struct ScannedDirectory {
  enum class State : uint8_t {
    waiting,      // not scanned: the scan was cut short (out of memory, the program ending)
    done,         // its answers are here
    unreadable,   // it could not be opened or read
    seen_before,  // the host directory of same_as, reached through another link
  };
  ino_t inode = 0;
  // Its answers and subdirectories, in the scan's memory: where the table
  // of subdirectories begins (a 32-bit offset) and how many of them it
  // scanned (its children, 32 bits), the answers of the scan's
  // templates one after the other (each a 32-bit length, then records: an
  // attribute byte, the name and its NUL), then the table (a 32-bit count,
  // the 32-bit offsets of its rows in byte order of their DOS names, then
  // each row: the 32-bit index of its child or none, a flags byte, the
  // DOS name and the host name, each ended by a NUL).
  const char* block = nullptr;
  ScannedDirectory* children = nullptr;       // done: those scanned, in the order of their rows
  const ScannedDirectory* same_as = nullptr;  // seen_before
  uint32_t checked = 0;                       // the serial of the last look that found it as it was read
  uint32_t row = 0;                           // where its row lies in its parent's block (the start: none)
  uint32_t entered = 0;                       // the serial of the last walk that entered it
  uint16_t device = 0;                        // its file system, an index into the scan's devices
  State state : 7 = State::waiting;
  // Another directory of the scan is this host directory too (a link's
  // target, a bind mount): whether a walk entered it is told by its
  // identity, not by this record.
  bool twin : 1 = false;
  uint8_t dos_length = 0;  // of its DOS path, as the scan reached it

  // The records of the answer of the scan's template t.
  std::string_view answer(size_t t) const;
  // The subdirectory of that DOS name; false when there is none.
  bool subdirectory(std::string_view dos_name, ScannedSubdirectory* out) const;
  // The same by host name (or a link's target), looked through in turn.
  bool subdirectory_named(std::string_view host_name, ScannedSubdirectory* out) const;
  size_t subdirectory_count() const;
  uint32_t child_count() const;
  void subdirectory_at(size_t i, ScannedSubdirectory* out) const;
};

// The identities of the file systems a scan met and the memory its
// directories take, shared by the threads that make it.
class ScanStore {
 public:
  // The index of a file system, and back.
  uint16_t device_index(dev_t device);
  dev_t device(uint16_t index) const { return devices_[index]; }
  // A new piece of memory of at least size bytes (its size in *size),
  // freed with the scan.
  char* new_memory(size_t at_least, size_t* size);

 private:
  std::mutex mutex_;
  std::vector<dev_t> devices_;
  std::vector<std::unique_ptr<char[]>> memory_;
};

struct Scan {
  std::string root;       // canonical host root of the drive
  std::string start_dir;  // the walk's first directory (canonical)
  std::vector<ScanTemplate> templates;
  uint64_t serial = 0;   // one number per scan made by this process
  uint32_t checked = 1;  // the serial of the latest look at all of it
  // The host's clock when the scan began: a directory whose change time is
  // older (by the moments in which a change may go unseen) has not changed
  // since the scan read it.
  int64_t began_ns = 0;
  ScannedDirectory start;
  ScanStore store;

  // The index of this search among the templates, or -1.
  int template_of(const FcbName& pattern, uint8_t mask) const;
  dev_t device_of(const ScannedDirectory& scanned) const { return store.device(scanned.device); }
  // Whether the directory of scanned, at path (from the directory open as
  // dir_fd, or AT_FDCWD), is still as the scan read it: one look at it.
  bool unchanged(const ScannedDirectory& scanned, int dir_fd, const char* path) const;
};

// Scans below the walk's first directory, whose listing is start (at DOS
// path length dos_length; at_root for a drive's root), asking each
// directory the templates' searches. A walk enters directories only, and
// a file never has the directory bit alone: in the walk's first directory
// a search for directories gives each file the attribute its kind and
// name say (archive; hidden for a dot name), its stored bits and write
// access not looked up (two kernel calls a file), and in the directories
// below, such a search gives the directories alone (a tree of two million
// files, 800,000 of them without an extension, keeps 8 MB less). The
// attributes of the entries that are given are worked out as they are
// now. Spread over the pool's workers; on one processor the program's
// thread does it all.
std::shared_ptr<Scan> dos_scan(const std::string& root, const DosListing& start, size_t dos_length, bool at_root,
                               const std::vector<ScanTemplate>& templates);
// Looks at every directory of the scan again (one stat each, spread the
// same way): those still as they were read take the scan's new `checked`
// serial, the others keep the old one and are read afresh when asked.
void dos_scan_check(Scan* scan);
