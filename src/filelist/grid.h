// The paged 7 x 9 grid of the list and the movements of its highlight.
#pragma once

#include <cstdint>

#include "common/layout.h"

int16_t last_slot_on_page(int16_t last);
void draw_cell(int16_t column, int16_t row, const char* path);
// flag of draw_page: the cells alone (a prompt keeps row 23), or with the
// page number and the key bar (any value but 0).
inline constexpr int16_t PAGE_CELLS_ONLY = 0;
inline constexpr int16_t PAGE_WITH_KEY_BAR = 1;
void draw_page(int16_t flag, int16_t slot_last, int16_t last);
int16_t cursor_right(int16_t* page_last_slot, int16_t last_index, int16_t current_index);
int16_t cursor_left(int16_t* page_last_slot, int16_t last_index, int16_t current_index);
int16_t cursor_up(int16_t page_last_slot, int16_t last_index, int16_t current_index);
int16_t cursor_down(int16_t page_last_slot, int16_t last_index, int16_t current_index);
int16_t next_page(int16_t* page_last_slot, int16_t last_index, int16_t current_index);
int16_t previous_page(int16_t* page_last_slot, int16_t last_index, int16_t current_index);
// The slot of the page whose cell covers screen column col of row row and
// holds an entry; -1 for any other place.
int16_t slot_at(int16_t col, int16_t row, int16_t page_last_slot);
// Moves the highlight to a slot of the page, as the cursor keys do: the
// current cell drawn plain; returns the slot's entry.
int16_t cursor_to_slot(int16_t slot, int16_t current_index);
// Moves the highlight to any entry of the list, as the cursor keys do: the
// current cell drawn plain, the entry's page drawn when it is another one;
// returns the entry (current_index when there is no such entry).
int16_t cursor_to_entry(int16_t* page_last_slot, int16_t last_index, int16_t current_index, int16_t entry);
