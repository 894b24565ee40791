// The current-directory source (the start directory), and the scan of one
// directory for listable LOGO files.
#pragma once

#include <cstdint>

// Flags of list_current_directory: at start-up even an empty directory is
// listed; on f･1 (any value but 0) load mode refuses one.
inline constexpr int16_t LIST_AT_START_UP = 0;
inline constexpr int16_t LIST_ON_KEY = 1;
// Returns the new current_index.
int16_t list_current_directory(int16_t flag, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index);
// The listable "*.lg" files of prefix ("" = the current directory, else a
// drive and directory ending in a backslash), capped as the list model caps.
int16_t count_entries(const char* prefix);
// Fills entry_paths, just allocated for count_entries(prefix) + 1 slots,
// with prefix + name of each listable file, never past the file slots, and
// then the new-file entry.
void collect_entries(const char* prefix);
