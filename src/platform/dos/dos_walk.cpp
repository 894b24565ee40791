#include "platform/dos/dos_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos/dos_codes.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_scan.h"

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// A search asked outside a walk, and where.
struct AskedSearch {
  std::string root;
  std::string host_dir;
  ScanTemplate search;
};

// Everything the walks keep, on the program's thread alone. A scan serves
// the round it was made in (until the next wait for a key) and no write
// of the program's: what the program wrote, or what a later round asks,
// is read afresh.
struct WalkState {
  // Searches for directories open now: the walk lasts while one is.
  int open_searches = 0;
  // The scan the open walk is answered from (null: its listings), whose
  // directories are taken as they were when it was made or looked at last.
  Scan* walked = nullptr;
  // The serial of the open walk: a directory the scan found carries the
  // serial of the last walk that entered it.
  uint32_t serial = 0;
  // The other host directories the open walk has entered (those not from
  // the scan, and those the scan found twice): each once.
  std::set<DirectoryId> entered;
  // The open walk went where its scan did not (a directory changed since,
  // a link the scan did not reach): from then on every directory it
  // enters is told by its identity, those entered from the scan before
  // included, so that no way in is a second one.
  bool by_identity = false;
  // The scans of this round, one per directory a walk began in.
  std::vector<std::shared_ptr<Scan>> scans;
  // The searches asked outside a walk this round, the latest last: a walk
  // that begins in that directory asks each directory the same.
  std::vector<AskedSearch> asked;
  // The round and the count of the program's writes the scans belong to.
  uint32_t round = 0;
  uint64_t writes = 0;
  // The thread that walks: the program's own (checked in debug builds).
  std::thread::id owner;
};

// Never destroyed: a search record may end during the exit.
WalkState& g_walk = *new WalkState;

// The state, its scans forgotten when they are of an earlier round or from
// before a write.
WalkState& walk_state() {
  WalkState& walk = g_walk;
#ifndef NDEBUG
  if (walk.owner == std::thread::id()) walk.owner = std::this_thread::get_id();
  assert(walk.owner == std::this_thread::get_id());
#endif
  const uint32_t round = dos_attributes_round();
  const uint64_t writes = dos_writes_so_far();
  if (walk.round != round || walk.writes != writes) {
    walk.round = round;
    walk.writes = writes;
    walk.walked = nullptr;
    walk.scans.clear();
    walk.asked.clear();
  }
  return walk;
}

// What a scan of this round found of dir, and which scan: the scan's first
// directory, or one a step was taken into from the scan.
ScannedDirectory* scanned_of(const WalkState& walk, const DosLocation& dir, std::shared_ptr<Scan>* scan) {
  const DosStep* step = dir.last.get();
  for (const auto& made : walk.scans) {
    if (step != nullptr && step->scanned != nullptr ? made->serial == step->scan_serial
                                                    : made->root == *dir.root && made->start_dir == dir.host_dir()) {
      *scan = made;
      return step != nullptr && step->scanned != nullptr ? const_cast<ScannedDirectory*>(step->scanned) : &made->start;
    }
  }
  return nullptr;
}

// Whether scanned may answer for dir now: in the walk, when the walk's
// scan last found it as it was read; outside, after a look at it.
bool answers(const WalkState& walk, const Scan& scan, const ScannedDirectory& scanned, const DosLocation& dir) {
  if (scanned.state != ScannedDirectory::State::done) return false;
  if (walk.open_searches > 0) return walk.walked == &scan && scanned.checked == scan.checked;
  return scan.unchanged(scanned, AT_FDCWD, dir.host_dir().c_str());
}

// The searches a walk beginning in dir with this one asks every directory.
std::vector<ScanTemplate> templates_for(const WalkState& walk, const DosLocation& dir, const ScanTemplate& first) {
  std::vector<ScanTemplate> templates;
  for (const AskedSearch& asked : walk.asked) {
    if (asked.root != *dir.root || asked.host_dir != dir.host_dir()) continue;
    if (std::find(templates.begin(), templates.end(), asked.search) == templates.end()) {
      templates.push_back(asked.search);
    }
  }
  if (std::find(templates.begin(), templates.end(), first) == templates.end()) templates.push_back(first);
  return templates;
}

void remember(WalkState& walk, const DosLocation& dir, const ScanTemplate& search) {
  // A walk asks a directory a few searches; more are of other work.
  constexpr size_t kept = 8;
  const auto same = [&](const AskedSearch& asked) {
    return asked.search == search && asked.root == *dir.root && asked.host_dir == dir.host_dir();
  };
  if (std::any_of(walk.asked.begin(), walk.asked.end(), same)) return;
  if (walk.asked.size() >= kept) walk.asked.erase(walk.asked.begin());
  walk.asked.push_back(AskedSearch{*dir.root, dir.host_dir(), search});
}

bool answer_of(const std::shared_ptr<Scan>& scan, const ScannedDirectory& scanned, const ScanTemplate& search,
               WalkAnswer* out) {
  const int t = scan->template_of(search.pattern, search.mask);
  if (t < 0) return false;
  out->scan = scan;
  out->records = scanned.answer(static_cast<size_t>(t));
  return true;
}

// Records that the open walk enters scanned (of scan); false when it has
// entered that host directory already.
bool enter(WalkState& walk, const Scan& scan, ScannedDirectory* scanned) {
  if (scanned->twin || walk.by_identity) {
    scanned->entered = walk.serial;
    return walk.entered.insert({scan.device_of(*scanned), scanned->inode}).second;
  }
  if (scanned->entered == walk.serial) return false;
  scanned->entered = walk.serial;
  return true;
}

// The identities of the directories below node (and node) this walk has
// entered, into the walk's set.
void add_entered(WalkState& walk, const Scan& scan, const ScannedDirectory& node) {
  if (node.state != ScannedDirectory::State::done) return;
  if (node.entered == walk.serial) walk.entered.insert({scan.device_of(node), node.inode});
  for (uint32_t i = 0; i < node.child_count(); ++i) add_entered(walk, scan, node.children[i]);
}

// The walk goes on by identity alone.
void tell_by_identity(WalkState& walk) {
  if (walk.by_identity) return;
  walk.by_identity = true;
  if (walk.walked != nullptr) add_entered(walk, *walk.walked, walk.walked->start);
}

bool identity_of(const std::string& host_dir, DirectoryId* out) {
  struct stat info {};
  if (stat(host_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  *out = {info.st_dev, info.st_ino};
  return true;
}

// The walk's first search: the scan of this round that began in dir (all
// of it looked at again) when it asks what this walk will, or a new one.
bool begin_walk(WalkState& walk, const DosLocation& dir, const ScanTemplate& search, WalkAnswer* out) {
  const std::vector<ScanTemplate> templates = templates_for(walk, dir, search);
  std::shared_ptr<Scan> scan;
  const ScannedDirectory* scanned = scanned_of(walk, dir, &scan);
  const bool asks_the_same = scanned != nullptr && scanned == &scan->start &&
                             std::all_of(templates.begin(), templates.end(), [&](const ScanTemplate& t) {
                               return scan->template_of(t.pattern, t.mask) >= 0;
                             });
  if (asks_the_same) {
    dos_scan_check(scan.get());
  } else {
    const std::shared_ptr<const DosListing> listing = dos_listing(*dir.root, dir.host_dir());
    if (listing == nullptr) return false;
    std::erase_if(walk.scans,
                  [&](const auto& made) { return made->root == *dir.root && made->start_dir == dir.host_dir(); });
    scan = dos_scan(*dir.root, *listing, dir.dos_length(), dir.at_root(), templates);
    walk.scans.push_back(scan);
  }
  walk.walked = scan.get();
  if (scan->start.checked != scan->checked) return false;
  return answer_of(scan, scan->start, search, out);
}

}  // namespace

bool dos_walk_answer(const DosLocation& dir, const FcbName& pattern, uint8_t mask, WalkAnswer* out) {
  WalkState& walk = walk_state();
  const ScanTemplate search{pattern, mask};
  if (walk.open_searches == 0 && (mask & dos_attr::directory) != 0) return begin_walk(walk, dir, search, out);
  if (walk.open_searches == 0) remember(walk, dir, search);
  std::shared_ptr<Scan> scan;
  const ScannedDirectory* scanned = scanned_of(walk, dir, &scan);
  if (scanned == nullptr || !answers(walk, *scan, *scanned, dir)) return false;
  return answer_of(scan, *scanned, search, out);
}

void dos_walk_search_opened(const DosLocation& dir) {
  WalkState& walk = walk_state();
  if (walk.open_searches++ > 0) return;
  walk.entered.clear();
  walk.by_identity = false;
  ++walk.serial;
  std::shared_ptr<Scan> scan;
  ScannedDirectory* scanned = scanned_of(walk, dir, &scan);
  if (scanned == nullptr || scan.get() != walk.walked) walk.walked = nullptr;
  DirectoryId start;
  if (scanned != nullptr && walk.walked != nullptr && answers(walk, *scan, *scanned, dir)) {
    enter(walk, *scan, scanned);
  } else if (identity_of(dir.host_dir(), &start)) {
    walk.entered.insert(start);
  }
}

void dos_walk_search_closed() {
  WalkState& walk = g_walk;
  if (walk.open_searches > 0 && --walk.open_searches == 0) {
    walk.entered.clear();
    walk.walked = nullptr;
  }
}

bool dos_walk_is_open() { return g_walk.open_searches > 0; }

WalkStep dos_walk_step_down(const DosLocation& dir, const FcbName& fields, SharedStep* out) {
  WalkState& walk = walk_state();
  std::shared_ptr<Scan> scan;
  const ScannedDirectory* scanned = scanned_of(walk, dir, &scan);
  if (scanned == nullptr || scanned->state != ScannedDirectory::State::done) return WalkStep::ask_listing;
  const bool in_walk = walk.open_searches > 0;
  ScannedSubdirectory found;
  std::string dos_name;
  std::string host_name;
  if (answers(walk, *scan, *scanned, dir)) {
    // The scan holds every subdirectory of a directory it read.
    const DosName wanted = dos_name_of_fields(fields);
    if (!scanned->subdirectory(dos_name_text(wanted), &found) || (in_walk && found.refused)) {
      return WalkStep::not_there;
    }
    dos_name = found.dos_name;
    host_name = found.host_name;
  } else {
    // Changed since the scan: its listing names the subdirectory, which
    // may still be as the scan found it.
    if (!in_walk || walk.walked != scan.get()) return WalkStep::ask_listing;
    const std::shared_ptr<const DosListing> listing = dos_listing(*dir.root, dir.host_dir());
    DosEntry entry;
    if (listing == nullptr || !listing->find(fields, &entry) || !listing->is_directory(entry)) {
      return WalkStep::not_there;
    }
    const std::string* target = listing->host.link_target(entry.index);
    if (!scanned->subdirectory_named(target != nullptr ? *target : listing->host_name(entry), &found)) {
      found.scanned = nullptr;
    }
    dos_name = dos_name_text(entry.name);
    host_name = listing->host_path(entry);
  }
  const size_t length = dir.dos_length() + (dir.at_root() ? 0 : 1) + dos_name.size();
  const ScannedDirectory* below = found.scanned;
  if (below != nullptr && below->state == ScannedDirectory::State::seen_before) below = below->same_as;
  // Reached at another length (through another link, or under another
  // alias): its subdirectories within the path limit are not those the
  // scan went into.
  if (below != nullptr && below->dos_length != length) below = nullptr;
  *out = step_down(dir.last, std::move(dos_name), std::move(host_name), *dir.root, below,
                   below != nullptr ? scan->serial : 0);
  return WalkStep::taken;
}

bool dos_walk_may_enter(const DosLocation& location) {
  WalkState& walk = walk_state();
  if (walk.open_searches == 0) return true;
  std::shared_ptr<Scan> scan;
  ScannedDirectory* scanned = scanned_of(walk, location, &scan);
  if (scanned != nullptr && answers(walk, *scan, *scanned, location)) return enter(walk, *scan, scanned);
  // A directory that cannot be told apart is not entered in a walk: it
  // could be one already walked. One the user may not search is skipped
  // whole.
  DirectoryId id;
  if (!identity_of(location.host_dir(), &id) || access(location.host_dir().c_str(), X_OK) != 0) return false;
  tell_by_identity(walk);
  return walk.entered.insert(id).second;
}
