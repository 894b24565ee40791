// The hand-over file TEMP.$$$: the source record and the startup procedure.
#pragma once

#include <cstdint>

// Reads the record at hand_over_path into g_state.source_mode; the saved
// text of line 2 (after its ";") is left in picked_path (128 bytes), empty
// when there is none. A line the file does not hold reads as the empty line.
// Shows the damaged-file notice and waits for a key when the record is bad.
void read_hand_over_file(const char* hand_over_path, char* picked_path);
// with_startup of write_hand_over_file: the startup procedure or none.
inline constexpr int16_t WITH_STARTUP = 1;
inline constexpr int16_t WITHOUT_STARTUP = 0;
// Writes the record of g_state (source_mode, list_dir, drive_list), and with
// WITH_STARTUP (any value but 0) the procedure for verb and picked_path, and
// closes the file.
// Returns 0, or -1 when the file could not be written (the old one stays).
int16_t write_hand_over_file(const char* hand_over_path, int16_t with_startup, const char* verb,
                             const char* picked_path);
