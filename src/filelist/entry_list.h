// The file list model: entry paths and display names in two parallel heap
// arrays, the new-file and blank marker entries, and the heap sort.
#pragma once

#include <cstdint>

// Path and display name of the new-file entry: blank, 新, two blanks, 規, blank.
inline constexpr const char NEW_FILE_TEXT[] = "\x20\x90\x56\x20\x20\x8B\x4B\x20";
// Path and display name of the blank entry of an empty list.
inline constexpr const char BLANK_ENTRY_TEXT[] = "        ";
// The most entries a list can hold: last_index is an int16.
inline constexpr int16_t MAX_LIST_ENTRIES = 32767;

void allocate_entry_arrays(int16_t n);
void free_entries(int16_t last);
void finish_entry_list(int16_t* last_index);
void sort_entries(int16_t n);
void sift_down(int16_t i, int16_t end);
int16_t is_listable_name(const char* name);
// Stores a heap copy of text in slot i of entry_paths (checked allocation).
void store_entry_path(int16_t i, const char* text);
