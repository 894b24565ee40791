// Find first and find next: the whole answer of a search is worked out
// from the directory's listing at find first, or taken from what the same
// search found earlier in the round, and handed out a record at a time.
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_search_store.h"
#include "platform/dos/dos_walk.h"
#include "platform/process/hang_up.h"

struct DosSearchState {
  // The answer: each record an attribute byte, then the name and its
  // terminating zero; next is the byte offset of the one to give next.
  std::string records;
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
// then the entries in their order. Their attributes are asked as they are
// reached, so a large directory's are best read beforehand in one go.
std::string answer_from(const DosListing& listing, const FcbName& pattern, uint8_t mask, bool at_root) {
  std::string records;
  if (!at_root && mask_admits(mask, dos_attr::directory)) {
    for (const char* dots : {".", ".."}) {
      if (fcb_matches(pattern, fcb_from_dos_name(dots))) add_record(&records, dos_attr::directory, dots);
    }
  }
  for (const DosEntry& entry : listing.entries) {
    if (!fcb_matches(pattern, entry.fields)) continue;
    const uint8_t attributes = listing.attributes(entry);
    if (mask_admits(mask, attributes)) add_record(&records, attributes, entry.dos_name);
  }
  return records;
}

bool fill_next(DosFindRecord* record) {
  DosSearchState& state = *record->state;
  if (state.next >= state.records.size()) return false;
  record->attribute = static_cast<uint8_t>(state.records[state.next]);
  const char* name = state.records.c_str() + state.next + 1;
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
  if (!fcb_from_element(last, true, &fields)) return end_search(record, dos_error::file_not_found);
  auto state = std::make_shared<DosSearchState>();
  // A search that takes directories is a walk's look for where to go next.
  const bool for_walk = (mask & dos_attr::directory) != 0;
  if (dos_stored_search(*dir.root, dir.host_dir(), fields, mask, &state->records)) {
    if (for_walk) {
      dos_walk_search_opened(dir.host_dir());
      state->in_walk = true;
    }
  } else {
    const auto listing = dos_listing(*dir.root, dir.host_dir());
    if (listing == nullptr) return end_search(record, dos_error::path_not_found);
    if (for_walk) {
      dos_walk_search_opened(dir.host_dir());
      state->in_walk = true;
      dos_store_subdirectories(*dir.root, *listing);
    }
    // In a large directory the attributes of the entries that match, all
    // wanted for the mask, are read in one go.
    if (listing->entries.size() >= DosListing::batch_from) {
      const std::vector<FcbName> only{fields};
      listing->read_attributes(listing->unread_entries(&only));
    }
    const std::vector<FcbName>& templates = dos_remember_template(fields);
    if (for_walk) dos_read_ahead_subdirectories(*dir.root, *listing, dir.dos_length(), templates);
    // Kept before the walk goes on below: the same question this round,
    // the collecting pass's, gets this answer without a read.
    state->records = answer_from(*listing, fields, mask, dir.at_root());
    dos_store_search(*dir.root, *listing, fields, mask, state->records);
  }
  record->state = std::move(state);
  return fill_next(record) ? 0 : end_search(record, dos_error::no_more_files);
}

int dos_find_next(DosFindRecord* record) {
  hang_up_check();
  if (record == nullptr || record->state == nullptr) return dos_error::no_more_files;
  return fill_next(record) ? 0 : end_search(record, dos_error::no_more_files);
}
