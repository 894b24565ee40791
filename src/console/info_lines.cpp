// PLACEHOLDER: to be replaced by its owner.
#include "console/info_lines.h"

void draw_title_bar(int16_t) {}
void draw_entry_info(int16_t, const char*) {}
void draw_location_line(int16_t, const char*) {}
void print_file_name(const char*) {}
