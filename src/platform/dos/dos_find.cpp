// Find first and find next over cached directory listings, or over what
// the same search found earlier in the round.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_search_store.h"
#include "platform/dos/dos_walk.h"
#include "platform/process/hang_up.h"

struct DosSearchState {
  std::shared_ptr<const DosListing> listing;
  FcbName pattern{};
  uint8_t mask = 0;
  // Next candidate: 0 ".", 1 "..", then entries from 2; at a root from 2.
  size_t next = 0;
  // Answered from what this round found (stored: next is a byte offset in
  // records), or recording into records what it gives for the store (root
  // set).
  bool stored = false;
  std::shared_ptr<const std::string> root;
  std::string records;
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

bool fill_stored(DosSearchState& state, DosFindRecord* record) {
  const std::string& records = state.records;
  if (state.next >= records.size()) return false;
  record->attribute = static_cast<uint8_t>(records[state.next]);
  const char* name = records.c_str() + state.next + 1;
  const size_t length = std::strlen(name);
  std::memcpy(record->name, name, length + 1);
  state.next += length + 2;
  return true;
}

void record_found(DosSearchState& state, const DosFindRecord& record) {
  if (state.root == nullptr) return;
  state.records.push_back(static_cast<char>(record.attribute));
  state.records.append(record.name, std::strlen(record.name) + 1);
}

bool fill_listed(DosFindRecord* record);

bool fill_next(DosFindRecord* record) {
  DosSearchState& state = *record->state;
  if (state.stored) return fill_stored(state, record);
  if (fill_listed(record)) {
    record_found(state, *record);
    return true;
  }
  // The whole answer was given: the same question this round gets it again.
  if (state.root != nullptr) {
    dos_store_search(*state.root, *state.listing, state.pattern, state.mask, state.records);
    state.root.reset();
  }
  return false;
}

bool fill_listed(DosFindRecord* record) {
  DosSearchState& state = *record->state;
  const size_t dots = 2;
  for (; state.next < dots + state.listing->entries.size(); ++state.next) {
    if (state.next < dots) {
      const char* name = state.next == 0 ? "." : "..";
      if (!fcb_matches(state.pattern, fcb_from_dos_name(name)) || !mask_admits(state.mask, dos_attr::directory)) {
        continue;
      }
      record->attribute = dos_attr::directory;
      std::strcpy(record->name, name);
      ++state.next;
      return true;
    }
    const DosEntry& entry = state.listing->entries[state.next - dots];
    if (!fcb_matches(state.pattern, entry.fields)) continue;
    const uint8_t attributes = state.listing->attributes(entry);
    if (!mask_admits(state.mask, attributes)) continue;
    record->attribute = attributes;
    std::memcpy(record->name, entry.dos_name.c_str(), entry.dos_name.size() + 1);
    ++state.next;
    return true;
  }
  return false;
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
  auto state = std::make_shared<DosSearchState>();
  if (!fcb_from_element(last, true, &state->pattern)) return end_search(record, dos_error::file_not_found);
  state->mask = mask;
  state->stored = dos_stored_search(*dir.root, dir.host_dir(), state->pattern, mask, &state->records);
  if (state->stored) {
    if ((mask & dos_attr::directory) != 0) {
      dos_walk_search_opened(dir.host_dir());
      state->in_walk = true;
    }
    record->state = std::move(state);
    return fill_next(record) ? 0 : end_search(record, dos_error::no_more_files);
  }
  state->listing = dos_listing(*dir.root, dir.host_dir());
  if (state->listing == nullptr) return end_search(record, dos_error::path_not_found);
  state->root = dir.root;
  state->next = dir.at_root() ? 2 : 0;
  if ((mask & dos_attr::directory) != 0) {
    dos_walk_search_opened(dir.host_dir());
    state->in_walk = true;
    dos_store_subdirectories(*dir.root, *state->listing);
  }
  // In a large directory the attributes of the entries that match, all
  // wanted for the mask, are read in one go.
  if (state->listing->entries.size() >= DosListing::batch_from) {
    const std::vector<FcbName> only{state->pattern};
    state->listing->read_attributes(state->listing->unread_entries(&only));
  }
  // A search that takes directories is a walk's look for where to go next.
  const std::vector<FcbName>& templates = dos_remember_template(state->pattern);
  if ((mask & dos_attr::directory) != 0) {
    dos_read_ahead_subdirectories(*dir.root, *state->listing, dir.dos_length(), templates);
  }
  record->state = std::move(state);
  return fill_next(record) ? 0 : end_search(record, dos_error::no_more_files);
}

int dos_find_next(DosFindRecord* record) {
  hang_up_check();
  if (record == nullptr || record->state == nullptr) return dos_error::no_more_files;
  return fill_next(record) ? 0 : end_search(record, dos_error::no_more_files);
}
