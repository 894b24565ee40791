/*
 * Holds the shared state record; a reset zeroes it whole, dropping its heap pointers without
 * freeing them.
 */
#include "common/state.h"

#include <cstring>

#include "common/layout.h"

GlobalState g_state;

void reset_global_state() {
  std::memset(&g_state, 0, sizeof g_state);
  g_state.edit_mode = LOAD_MODE;
  g_state.source_mode = SOURCE_START_DIRECTORY;
  // Zero means drive A, so an empty list needs its end mark here.
  g_state.drive_list[0] = DRIVE_END;
  g_state.title_last = -1;
  g_state.page_index = 0;
  g_state.cursor_col = FIRST_CELL_COL;
  g_state.cursor_row = FIRST_CELL_ROW;
  g_state.shown_mode = -1;
  g_state.location_width = 0;
  g_state.progress_col = 0;
  g_state.progress_count = 0;
  g_state.entries_left_out = 0;
  g_state.clicked_index = -1;
  g_state.clicked_time_ms = 0;
}
