// Builds entry lists the way the list sources do, for the file list tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/state.h"
#include "filelist/entry_list.h"

namespace list_fixture {

// Drops whatever list the last test left and starts from the state of the
// program before its first source: no list, one null slot.
inline void start_without_list() {
  if (g_state.entry_slots > 0) free_entries(static_cast<int16_t>(g_state.entry_slots - 1));
  reset_global_state();
  allocate_entry_arrays(0);
}

// The rebuild of a list source: count, allocate, collect (capped as the
// sources cap it), new-file entry, finish. Returns the new last_index.
inline int16_t rebuild(int16_t edit_mode, int16_t source_mode, const std::vector<std::string>& files,
                       const std::string& new_file_path, int16_t last_index = -1) {
  g_state.edit_mode = edit_mode;
  g_state.source_mode = source_mode;
  int16_t count = 0;
  for (size_t found = 0; found < files.size(); ++found) {
    if (list_has_room(count)) ++count;
  }
  free_entries(last_index);
  last_index = count;
  allocate_entry_arrays(last_index);
  int16_t slot = 0;
  for (const std::string& file : files) {
    if (file_slot_free(slot)) store_entry_path(slot++, file.c_str());
  }
  store_entry_path(slot, new_file_path.c_str());
  finish_entry_list(&last_index);
  return last_index;
}

inline std::string new_file_path(const std::string& prefix) { return prefix + "\\" + NEW_FILE_TEXT; }

inline std::vector<std::string> paths(int16_t last_index) {
  std::vector<std::string> out;
  for (int i = 0; i <= last_index; ++i) out.emplace_back(g_state.entry_paths[i]);
  return out;
}

inline std::vector<std::string> names(int16_t last_index) {
  std::vector<std::string> out;
  for (int i = 0; i <= last_index; ++i) out.emplace_back(g_state.entry_names[i]);
  return out;
}

// "A:\LOGO\E00042.LG" for entry 42: numbered files sort in index order.
inline std::string numbered_path(int i) {
  char path[32];
  std::snprintf(path, sizeof path, "A:\\LOGO\\E%05d.LG", i);
  return path;
}

// "E00042  ": the cell text of numbered_path(42).
inline std::string numbered_cell(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "E%05d  ", i);
  return text;
}

// A list of the numbered files 0 to last_index as the grid sees it: the
// paths in slots 0 to last_index (up to 32767, which a source reaches only
// with the new-file entry).
inline int16_t numbered_list(int16_t last_index) {
  start_without_list();
  free_entries(-1);
  allocate_entry_arrays(last_index);
  for (int i = 0; i <= last_index; ++i) store_entry_path(static_cast<int16_t>(i), numbered_path(i).c_str());
  return last_index;
}

}  // namespace list_fixture
