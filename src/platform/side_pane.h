// What the platform is told of the highlighted entry, beside the PC-98
// screen: the host terminal shows the entry's real host name in its window
// title when the entry is an alias, and, where the terminal is wide enough,
// a side pane with the host name, the host directory, size and time, the
// comment whole and the file's first lines. Neither changes a cell of the
// PC-98 screen, and the pc98 byte stream is left as it is.
#pragma once

#include <cstdint>

// Where the list comes from, for the pane of the new-file entry or an empty list.
enum class PaneSource : int16_t { start_directory, chosen_directory, drives };

// The highlighted entry is a file: dos_path as the list holds it, comment
// the catalogue's (Shift-JIS, as much of it as the catalogue keeps) or null.
void pane_show_entry(const char* dos_path, const char* comment);
// The highlighted entry is the new-file entry, or the list is empty: the
// directory listed (DOS form), how many files the list holds, the source;
// drives the letters of the drives searched ("A C"), or null.
void pane_show_list(const char* dos_dir, int32_t files, PaneSource source, const char* drives);
