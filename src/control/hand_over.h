// The hand-over file TEMP.$$$: the source record and the startup procedure.
#pragma once

#include <cstdint>

// Reads the record at hand_over_path into g_state.source_mode; the saved
// text is left in picked_path (128 bytes). Shows the damaged-file notice.
void read_hand_over_file(const char* hand_over_path, char* picked_path);
// Writes the record, and with_startup the procedure for verb and picked_path.
// Returns 0, or -1 when the file could not be written (the old one stays).
int16_t write_hand_over_file(const char* hand_over_path, int16_t with_startup, const char* verb,
                             const char* picked_path);
