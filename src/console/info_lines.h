// The title row and the information lines above the grid: the source's
// title and mode tag, the target-drive line, the location line and the
// comment line of the highlighted entry.
#pragma once

#include <cstdint>

void draw_title_bar(int16_t last);
// comment: the entry's comment from the catalogue, or null.
void draw_entry_info(int16_t index, const char* path, const char* comment);
void draw_location_line(int16_t index, const char* path);
void print_file_name(const char* path);
