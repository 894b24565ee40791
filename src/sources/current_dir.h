// The current-directory source (the start directory), and the scan of one
// directory for listable LOGO files.
#pragma once

#include <cstdint>

int16_t list_current_directory(int16_t flag, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index);
int16_t count_entries(const char* prefix);
void collect_entries(const char* prefix);
