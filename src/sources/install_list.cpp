/*
 * Replaces the shown list in two steps, with the collecting scan between them: make_room_for_list
 * prepares the arrays, then install_list resets page and cursor and draws.
 */
#include "sources/install_list.h"

#include "common/state.h"
#include "console/info_lines.h"
#include "filelist/entry_list.h"
#include "filelist/grid.h"

void make_room_for_list(int16_t count, int16_t* last_index) {
  // Needs the old last index, so it runs before the overwrite.
  free_entries(*last_index);
  *last_index = count;
  allocate_entry_arrays(*last_index);
}

void install_list(int16_t* current_index, int16_t* page_last_slot, int16_t last_index) {
  g_state.page_index = 0;
  *page_last_slot = last_slot_on_page(last_index);
  *current_index = 0;
  draw_title_bar(last_index);
  draw_page(PAGE_WITH_KEY_BAR, *page_last_slot, last_index);
  g_state.cursor_col = FIRST_CELL_COL;
  g_state.cursor_row = FIRST_CELL_ROW;
}
