// The file list model: entry paths and display names in two parallel heap
// arrays (g_state.entry_paths, g_state.entry_names), the new-file and blank
// marker entries, and the heap sort.
//
// A source rebuilds the list in this order:
//   g_state.source_mode = its mode;
//   free_entries(*last_index);
//   *last_index = count;                  (from the counting scan)
//   allocate_entry_arrays(*last_index);
//   collecting scan: store_entry_path(i, path) for i = 0, 1, ... while
//     file_slot_free(i); then store_entry_path(i, new-file path);
//   finish_entry_list(last_index);
//
// Both scans cap the list at MAX_LIST_ENTRIES files:
//   counting:   if (is_listable_name(name) && list_has_room(count)) ++count;
//   collecting: if (is_listable_name(name) && file_slot_free(i)) store_entry_path(i++, path);
// The files past the cap are left out (the first ones found are kept, the
// same ones in both scans), so last_index always fits an int16. The
// collecting bound also keeps a directory that gained files between the
// two scans from writing past the arrays; one that lost files ends with the
// new-file entry below slot count, and finish_entry_list shortens the list.
#pragma once

#include <cstdint>

#include "common/state.h"

// The most files one list takes. With the new-file entry after them the
// last index is still at most 32767, so it fits an int16.
inline constexpr int16_t MAX_LIST_ENTRIES = 32767;

// Allocates entry_paths, then entry_names, with n + 1 empty (null) slots
// each; stops the program when memory runs out. Earlier arrays are not
// released.
void allocate_entry_arrays(int16_t n);
// Releases the strings of slots 0 to max(last, 0), then both arrays.
void free_entries(int16_t last);
// Drops the new-file entry (load mode, or the drive search) or turns an
// otherwise empty list into the blank entry, builds the display names and
// sorts. On entry *last_index is the count and the new-file entry the
// highest slot stored.
void finish_entry_list(int16_t* last_index);
// Heap sort of entries 0 to n by display name (strcmp order); both arrays
// move together.
void sort_entries(int16_t n);
// One sift step of the heap sort over entries 0 to end, from entry i.
void sift_down(int16_t i, int16_t end);
// 1 when a found file is to be listed, 0 for the names that never are.
int16_t is_listable_name(const char* name);

// Counting scans: 1 when a list of count files can take one more; each file
// refused is counted, and finish_entry_list tells the user how many.
int16_t list_has_room(int16_t count);
// Collecting scans: 1 when slot i is a file slot of the arrays just
// allocated (below count); the slot after them is the new-file entry's.
int16_t file_slot_free(int16_t i);
// Stores a heap copy of text in slot i of entry_paths (checked allocation)
// and returns 1; returns 0 and stores nothing when slot i is outside the
// arrays.
int16_t store_entry_path(int16_t i, const char* text);
