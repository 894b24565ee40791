/*
 * Replaces the shown list around a collecting scan, or draws the present one again after a
 * refusal. Only install_list resets the page, index and cursor; the two redraw functions leave
 * them alone.
 */
#include "sources/shown_list.h"

#include "common/layout.h"
#include "common/state.h"
#include "console/info_lines.h"
#include "console/screen.h"
#include "filelist/entry_list.h"
#include "filelist/grid.h"
#include "titles/title_lookup.h"

void make_room_for_list(int16_t count, int16_t* last_index) {
  free_entries(*last_index);
  *last_index = count;
  allocate_entry_arrays(*last_index);
}

void install_list(int16_t* current_index, int16_t* page_last_slot, int16_t last_index) {
  // Reset before last_slot_on_page, which is passed only the last index.
  g_state.page_index = 0;
  *page_last_slot = last_slot_on_page(last_index);
  *current_index = 0;
  redraw_list(*page_last_slot, last_index);
  g_state.cursor_col = FIRST_CELL_COL;
  g_state.cursor_row = FIRST_CELL_ROW;
}

void redraw_list(int16_t page_last_slot, int16_t last_index) {
  draw_title_bar(last_index);
  draw_page(PAGE_WITH_KEY_BAR, page_last_slot, last_index);
}

void redraw_list_under_prompt(int16_t current_index, int16_t page_last_slot, int16_t last_index,
                              const char* highlighted_path) {
  draw_title_bar(last_index);
  // find_comment gives null for a file without a catalogue entry, and that null is passed on.
  draw_entry_info(current_index, highlighted_path, find_comment(highlighted_path));
  draw_page(PAGE_CELLS_ONLY, page_last_slot, last_index);
  // Sets the colour for the text that follows, whatever the drawing left.
  set_color(COLOR_WHITE);
}
