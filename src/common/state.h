// The one global state record of the selector. Every field lives for the
// whole run; reset_global_state() gives each its initial value.
#pragma once

#include <cstdint>

inline constexpr int PATH_SIZE = 80;   // buffers for DOS paths
inline constexpr int LINE_SIZE = 128;  // buffers for lines read or typed
inline constexpr int DRIVE_SLOTS = 26;
inline constexpr int8_t DRIVE_END = -1;  // 0xFF: end mark of drive_list
// Slot 0 and one slot per word of the longest drive line (129 bytes hold
// at most 65 words), so that no line and no saved list of all 26 drives
// can overflow the word table.
inline constexpr int DRIVE_TOKEN_SLOTS = 66;

// source_mode: where the list comes from.
inline constexpr int16_t SOURCE_START_DIRECTORY = 0;      // the directory current at start (f･1)
inline constexpr int16_t SOURCE_SPECIFIED_DIRECTORY = 1;  // a typed or named directory (f･2)
inline constexpr int16_t SOURCE_SPECIFIED_DRIVES = 2;     // every directory of typed drives (f･3)
inline constexpr int16_t SOURCE_MODE_COUNT = 3;
// edit_mode: what the picked file is handed over for.
inline constexpr int16_t LOAD_MODE = 0;
inline constexpr int16_t EDIT_MODE = 1;

// Path and display name of the new-file entry: blank, 新, two blanks, 規, blank.
inline constexpr const char NEW_FILE_TEXT[] = "\x20\x90\x56\x20\x20\x8B\x4B\x20";
// Path and display name of the blank entry of an empty list.
inline constexpr const char BLANK_ENTRY_TEXT[] = "        ";

struct GlobalState {
  int16_t edit_mode;                      // EDIT_MODE or LOAD_MODE; fixed at start-up
  int16_t source_mode;                    // SOURCE_START_DIRECTORY, _SPECIFIED_DIRECTORY or _SPECIFIED_DRIVES
  char start_drive[4];                    // "A:" form of the drive current at start
  char start_dir[PATH_SIZE];              // drive and directory at start, lower-case path, closing backslash
  char list_dir[PATH_SIZE];               // directory of the list, closing backslash; new-file prefix
  char drive_spec[3];                     // drive and colon of the entry last shown on the location line
  int8_t drive_list[DRIVE_SLOTS + 1];     // drives of source 2 in the order named (0 = A), ended by DRIVE_END
  char* drive_tokens[DRIVE_TOKEN_SLOTS];  // words of a typed drive list, from slot 1
  char** entry_paths;                     // the list: path of each entry (heap texts)
  char** entry_names;                     // the list: display name of each entry, the sort key
  int32_t entry_slots;                    // slots in each entry array (count + 1); 0 while none are allocated
  int32_t entries_left_out;               // files the counting scan found past MAX_LIST_ENTRIES, until told
  char** title_names;                     // catalogue: upper-cased name of each line
  char** title_comments;                  // catalogue: comment of each line, at most 76 bytes
  int16_t title_last;                     // index of the last catalogue line; negative without catalogue
  int16_t page_index;                     // page shown, from 0
  int16_t cursor_col;                     // screen column of the highlighted cell
  int16_t cursor_row;                     // screen row of the highlighted cell
  int16_t shown_mode;                     // source mode the location line was last laid out for
  int16_t location_width;                 // column after the directory text last written on the location line
  int16_t progress_col;                   // column where the drive search's progress bar begins
  int16_t progress_count;                 // progress steps taken since the window was drawn
  uint8_t saved_fn_keys[386];             // function-key definitions at start-up
  int16_t clicked_index;                  // entry of the last click on a grid cell, for a double click; -1 none
  uint32_t clicked_time_ms;               // when that click came (the mouse event's clock)
};

extern GlobalState g_state;

// Gives every field its initial value (the arrays are left unallocated).
void reset_global_state();

// True when the list keeps a new-file entry (edit mode, and not the drive
// search); it is then entry 0 once the list is sorted.
inline bool list_has_new_file_entry() {
  return g_state.edit_mode == EDIT_MODE && g_state.source_mode != SOURCE_SPECIFIED_DRIVES;
}
// True for the new-file entry of the list.
inline bool is_new_file_entry(int16_t index) { return index == 0 && list_has_new_file_entry(); }
