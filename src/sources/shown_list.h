// The shown list as every list source replaces or redraws it.
#pragma once

#include <cstdint>

// Frees the shown list and makes arrays for count entries; *last_index
// becomes count, as the collecting scan expects.
void make_room_for_list(int16_t count, int16_t* last_index);
// The finished list becomes the shown one: its first page drawn with the
// key bar, the highlight on its first entry.
void install_list(int16_t* current_index, int16_t* page_last_slot, int16_t last_index);
// After a refusal that cleared the screen: the list as it was, with the key bar.
void redraw_list(int16_t page_last_slot, int16_t last_index);
// After a refusal while a prompt is still asked: the list as it was with the
// highlighted entry's information, the prompt row left to the prompt.
void redraw_list_under_prompt(int16_t current_index, int16_t page_last_slot, int16_t last_index,
                              const char* highlighted_path);
