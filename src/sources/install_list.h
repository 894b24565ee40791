// The steps every list source takes around its collecting scan.
#pragma once

#include <cstdint>

// Frees the shown list and makes arrays for count entries; *last_index
// becomes count, as the collecting scan expects.
void make_room_for_list(int16_t count, int16_t* last_index);

// The finished list becomes the shown one: its first page drawn with the
// key bar, the highlight on its first entry.
void install_list(int16_t* current_index, int16_t* page_last_slot, int16_t last_index);
