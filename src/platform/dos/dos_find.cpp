// Find first and find next: the whole answer of a search is worked out at
// find first, from the walk's scan where a walk is under way (dos_walk.h)
// or from the directory's listing, and handed out a record at a time.
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_walk.h"
#include "platform/process/hang_up.h"

struct DosSearchState {
  // The answer: each record an attribute byte, then the name and its
  // terminating zero; next is the byte offset of the one to give next.
  // The records are those of a scan the search holds, or its own.
  std::string_view records;
  std::string own_records;
  WalkAnswer from_scan;
  size_t next = 0;
  // A search for directories is part of a walk while it is open.
  bool in_walk = false;

  DosSearchState() = default;
  DosSearchState(const DosSearchState&) = delete;
  DosSearchState& operator=(const DosSearchState&) = delete;
  ~DosSearchState() {
    if (in_walk) dos_walk_search_closed();
  }
};

namespace {

// Hidden, system and directory entries only when their bit is asked for.
bool mask_admits(uint8_t mask, uint8_t attributes) { return (static_cast<uint8_t>(~mask) & attributes & 0x16) == 0; }

void add_record(std::string* records, uint8_t attributes, std::string_view name) {
  records->push_back(static_cast<char>(attributes));
  records->append(name).push_back('\0');
}

// What a search of listing gives, in order: "." and ".." (not at a root),
// then the entries that match. Their attributes are asked as they are
// reached, so a large directory's are read beforehand in one go.
std::string answer_from(const DosListing& listing, const FcbName& pattern, uint8_t mask, bool at_root) {
  std::string records;
  if (!at_root && mask_admits(mask, dos_attr::directory)) {
    for (const char* dots : {".", ".."}) {
      if (fcb_matches(pattern, fcb_from_dos_name(dots))) add_record(&records, dos_attr::directory, dots);
    }
  }
  const std::vector<DosEntry> entries = listing.matching(pattern);
  if (entries.size() >= DosListing::batch_from) listing.read_attributes(entries);
  for (const DosEntry& entry : entries) {
    const uint8_t attributes = listing.attributes(entry);
    if (mask_admits(mask, attributes)) add_record(&records, attributes, dos_name_text(entry.name));
  }
  return records;
}

bool fill_next(DosFindRecord* record) {
  DosSearchState& state = *record->state;
  if (state.next >= state.records.size()) return false;
  record->attribute = static_cast<uint8_t>(state.records[state.next]);
  const char* name = state.records.data() + state.next + 1;
  const size_t length = std::strlen(name);
  std::memcpy(record->name, name, length + 1);
  state.next += length + 2;
  return true;
}

int end_search(DosFindRecord* record, int error) {
  record->state.reset();
  return error;
}

}  // namespace

// A search is a step of long work that reads no key: a terminal that hung
// up meanwhile ends the program here.
int dos_find_first(const char* pattern, uint8_t mask, DosFindRecord* record) {
  hang_up_check();
  if (record == nullptr) return dos_error::path_not_found;
  if (pattern == nullptr) return end_search(record, dos_error::path_not_found);
  DosLocation dir;
  std::string last;
  if (dos_locate_parent(pattern, &dir, &last) != 0) return end_search(record, dos_error::path_not_found);
  FcbName fields;
  if (!fcb_from_element(last, true, &fields)) {
    return end_search(record, dos_error::file_not_found);
  }
  auto state = std::make_shared<DosSearchState>();
  if (dos_walk_answer(dir, fields, mask, &state->from_scan)) {
    state->records = state->from_scan.records;
  } else {
    const auto listing = dos_listing(*dir.root, dir.host_dir());
    if (listing == nullptr) return end_search(record, dos_error::path_not_found);
    state->own_records = answer_from(*listing, fields, mask, dir.at_root());
    state->records = state->own_records;
  }
  record->state = std::move(state);
  if (!fill_next(record)) return end_search(record, dos_error::no_more_files);
  // A search that takes directories is a walk's look for where to go next.
  if ((mask & dos_attr::directory) != 0) {
    dos_walk_search_opened(dir);
    record->state->in_walk = true;
  }
  return 0;
}

int dos_find_next(DosFindRecord* record) {
  hang_up_check();
  if (record == nullptr || record->state == nullptr) return dos_error::no_more_files;
  return fill_next(record) ? 0 : end_search(record, dos_error::no_more_files);
}
