// The drive search: every directory of every named drive walked twice
// (count, then collect) behind the progress window.
#pragma once

#include <cstdint>

// The walk's search patterns and attribute masks.
inline constexpr const char LOGO_FILE_PATTERN[] = "*.lg";
inline constexpr uint8_t FILE_SEARCH_MASK = 0x21;
inline constexpr uint8_t DIRECTORY_SEARCH_MASK = 0x10;
// The pause that lets the full bar be seen before the list replaces it.
inline constexpr int SEARCH_PAUSE_MS = 8;
// Cells of the bar that the box can hold (the bar is centred on column 40).
inline constexpr int16_t PROGRESS_MAX_CELLS = 20;

// saved: the saved letters, or null to prompt for the drives. Returns
// the new current_index (0 after a successful search, else unchanged).
int16_t list_drives(const char* saved, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index,
                    const char* highlighted_path);
// Parses drive_tokens, draws the progress window and counts the listable
// files of every listed drive; 0 when the drive list is bad.
int16_t count_drive_entries(int16_t word_end, int16_t* error_flag);
// Parses again and stores every listable file's path from slot 0 on, then
// the new-file entry in the slot after the last one stored.
void collect_drive_entries(int16_t word_end, int16_t* error_flag);
// count plus the listable files of the current directory and all below it;
// ends one directory up (at the root it stays there).
int16_t count_tree(const char* pattern, int16_t count);
// Stores the paths of the listable files of the current directory and all
// below it from slot next_index on; returns the slot after the last stored.
int16_t collect_tree(const char* pattern, int16_t next_index);
// What draw_search_progress draws.
inline constexpr int16_t PROGRESS_WINDOW = 0;  // the window with an empty bar
inline constexpr int16_t PROGRESS_STEP = 1;    // one more step of the bar (any value but 0)
void draw_search_progress(int16_t flag);
