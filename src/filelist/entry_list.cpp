#include "filelist/entry_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/checked_memory.h"
#include "common/layout.h"
#include "common/state.h"
#include "common/text.h"
#include "console/notice.h"
#include "platform/closing_notes.h"
#include "platform/codeset/sjis.h"

namespace {

// The display name: the file-name part of path without a closing line feed.
char* display_name_of(const char* path) {
  char work[LINE_SIZE];
  copy_text(work, path);
  cut_line_feed(work);
  return heap_copy(file_name_part(work));
}

bool name_below(int a, int b) { return std::strcmp(g_state.entry_names[a], g_state.entry_names[b]) < 0; }

bool names_rise_strictly(int16_t n) {
  for (int i = 0; i < n; ++i) {
    if (!name_below(i, i + 1)) return false;
  }
  return true;
}

void swap_entries(int a, int b) {
  std::swap(g_state.entry_paths[a], g_state.entry_paths[b]);
  std::swap(g_state.entry_names[a], g_state.entry_names[b]);
}

void put_blank_entry() {
  std::free(g_state.entry_paths[0]);
  g_state.entry_paths[0] = heap_copy(BLANK_ENTRY_TEXT);
}

// A list cut at MAX_LIST_ENTRIES says so once, before it is shown, and
// again on standard error after the run.
void tell_list_cut() {
  char count[LINE_SIZE];
  std::snprintf(count, sizeof count, SJ("【最初の %d 個だけを表示します（残り %ld 個は表示しません）】"),
                MAX_LIST_ENTRIES, static_cast<long>(g_state.entries_left_out));
  const NoticeLine lines[] = {
      {centred_col(count), 0, count, LineEnd::none},
      any_key_line(2, LineEnd::none),
  };
  show_notice({.clears_screen = true, .beep = NoticeBeep::none, .blanks_title_row = false, .lines = lines});
  note_list_cut(MAX_LIST_ENTRIES, g_state.entries_left_out);
}

}  // namespace

void allocate_entry_arrays(int16_t n) {
  size_t slots = static_cast<size_t>(n < 0 ? 0 : n) + 1;
  g_state.entry_paths = static_cast<char**>(std::calloc(slots, sizeof(char*)));
  check_allocated(g_state.entry_paths);
  g_state.entry_names = static_cast<char**>(std::calloc(slots, sizeof(char*)));
  check_allocated(g_state.entry_names);
  g_state.entry_slots = static_cast<int32_t>(slots);
}

void free_entries(int16_t last) {
  int top = last < 0 ? 0 : last;
  if (top > g_state.entry_slots - 1) top = g_state.entry_slots - 1;
  for (int i = 0; i <= top; ++i) {
    std::free(g_state.entry_paths[i]);
    std::free(g_state.entry_names[i]);
  }
  std::free(g_state.entry_paths);
  std::free(g_state.entry_names);
  g_state.entry_paths = nullptr;
  g_state.entry_names = nullptr;
  g_state.entry_slots = 0;
}

void finish_entry_list(int16_t* last_index) {
  if (g_state.entries_left_out > 0) tell_list_cut();
  g_state.entries_left_out = 0;
  if (g_state.entry_slots == 0) allocate_entry_arrays(0);
  char** paths = g_state.entry_paths;

  // The new-file entry is the highest slot stored; it sits below the count
  // when files went away between the counting and the collecting scan.
  int last = *last_index;
  if (last > g_state.entry_slots - 1) last = g_state.entry_slots - 1;
  while (last > 0 && paths[last] == nullptr) --last;
  if (last < 0) last = 0;
  if (paths[0] == nullptr) put_blank_entry();

  if (!list_has_new_file_entry()) {
    if (last != 0) {
      std::free(paths[last]);
      paths[last] = nullptr;
      --last;
    } else {
      put_blank_entry();
    }
  }
  *last_index = static_cast<int16_t>(last);

  for (int i = 0; i <= last; ++i) {
    std::free(g_state.entry_names[i]);
    g_state.entry_names[i] = display_name_of(paths[i]);
  }
  sort_entries(*last_index);
}

void sort_entries(int16_t n) {
  // A list whose names already rise strictly (one directory's listing comes
  // in name order) is the one order of its distinct names: the heap sort
  // would leave it as it is.
  if (names_rise_strictly(n)) return;
  for (int i = (n + 1) / 2 - 1; i >= 0; --i) sift_down(static_cast<int16_t>(i), n);
  for (int e = n - 1; e >= 0; --e) {
    swap_entries(0, e + 1);
    sift_down(0, static_cast<int16_t>(e));
  }
}

void sift_down(int16_t i, int16_t end) {
  char* key_name = g_state.entry_names[i];
  char* key_path = g_state.entry_paths[i];
  int hole = i;
  // Computed in int: 2 * hole + 1 passes 32767 in the upper half of a full list.
  int child = 2 * hole + 1;
  while (child <= end) {
    if (child < end && name_below(child, child + 1)) ++child;
    if (std::strcmp(key_name, g_state.entry_names[child]) >= 0) break;
    g_state.entry_names[hole] = g_state.entry_names[child];
    g_state.entry_paths[hole] = g_state.entry_paths[child];
    hole = child;
    child = 2 * hole + 1;
  }
  g_state.entry_names[hole] = key_name;
  g_state.entry_paths[hole] = key_path;
}

int16_t is_listable_name(const char* name) {
  static const char* const never_listed[] = {"STARTUP.LG", "BASIC.LG", "NORMAL.LG", "ADVANCED.LG", "TITLE.DAT"};
  for (const char* excluded : never_listed) {
    if (name[0] == excluded[0] && std::strcmp(name, excluded) == 0) return 0;
  }
  return 1;
}

int16_t list_has_room(int16_t count) {
  if (count < MAX_LIST_ENTRIES) return 1;
  ++g_state.entries_left_out;
  return 0;
}

int16_t file_slot_free(int16_t i) { return (i >= 0 && i < g_state.entry_slots - 1) ? 1 : 0; }

int16_t store_entry_path(int16_t i, const char* text) {
  if (i < 0 || i >= g_state.entry_slots) return 0;
  std::free(g_state.entry_paths[i]);
  g_state.entry_paths[i] = heap_copy(text ? text : "");
  return 1;
}
