/*
 * Draws the page of the list that g_state.page_index selects and moves the highlight over it. The
 * highlight lives in two places that must agree: the entry index, which callers pass in and get
 * back, and the screen position in g_state.cursor_col and cursor_row. A movement within the page
 * redraws only the cell being left; a change of page draws the whole grid and updates the caller's
 * page_last_slot. Drawing the highlight on the new cell is left to the caller.
 */
#include "filelist/grid.h"

#include <cstring>

#include "common/state.h"
#include "common/text.h"
#include "console/screen.h"
#include "filelist/entry_list.h"
#include "platform/console/console.h"

namespace {

int16_t slot_column(int slot) { return static_cast<int16_t>(FIRST_CELL_COL + COLUMN_STEP * (slot % CELLS_PER_ROW)); }
int16_t slot_row(int slot) { return static_cast<int16_t>(FIRST_CELL_ROW + ROW_STEP * (slot / CELLS_PER_ROW)); }

// Kept in int: at 63 entries a page, the last page of a full list starts at 32760, and its last
// cell would be entry 32822, past int16.
int first_entry_of_page() { return g_state.page_index * ENTRIES_PER_PAGE; }

const char* path_of(int16_t index) { return g_state.entry_paths ? g_state.entry_paths[index] : nullptr; }

// Must run before the cursor position or page_index changes, since it draws at the position still
// stored in g_state.
void redraw_current_cell(int16_t current_index) {
  draw_cell(g_state.cursor_col, g_state.cursor_row, path_of(current_index));
}

void put_cursor_on_slot(int slot) {
  g_state.cursor_col = slot_column(slot);
  g_state.cursor_row = slot_row(slot);
}

void show_page(int16_t* page_last_slot, int16_t last_index) {
  *page_last_slot = last_slot_on_page(last_index);
  draw_page(PAGE_WITH_KEY_BAR, *page_last_slot, last_index);
}

// The rest of next_page and previous_page once page_index has moved:
// current is the same slot on the new page, computed in int since it can
// pass 32767 on the way to the last page of a full list.
int16_t settle_on_page(int16_t* page_last_slot, int16_t last_index, int current) {
  show_page(page_last_slot, last_index);
  // The last page may be short. With last_index 99, going on from entry 50 gives 113, which is
  // pulled back to entry 99 in slot 36.
  if (g_state.page_index == last_index / ENTRIES_PER_PAGE && current > last_index) {
    current = last_index;
    put_cursor_on_slot(*page_last_slot);
  }
  return static_cast<int16_t>(current);
}

}  // namespace

int16_t last_slot_on_page(int16_t last) {
  // Without a list, last is -1 and page 0 gives -1, so no slot counts as filled. With last 99,
  // page 1 gives 99 - 63 = 36.
  int d = last - first_entry_of_page();
  return static_cast<int16_t>(d < ENTRIES_PER_PAGE ? d : ENTRIES_PER_PAGE - 1);
}

void draw_cell(int16_t column, int16_t row, const char* path) {
  char work[LINE_SIZE];
  copy_text(work, path);
  cut_line_feed(work);
  // The name ends at its first dot (0x2E is never a trail byte).
  char text[LINE_SIZE];
  copy_text(text, file_name_part(work));
  char* dot = std::strchr(text, '.');
  if (dot != nullptr) *dot = '\0';
  // Padding before the cut at CELL_WIDTH makes a short name cover what a longer one left in the
  // cell.
  append_text(text, BLANK_ENTRY_TEXT);
  text[CELL_WIDTH] = '\0';
  move_cursor(column, row);
  con_puts(text);
}

void draw_page(int16_t flag, int16_t slot_last, int16_t last) {
  if (flag != PAGE_CELLS_ONLY) draw_page_number(last);
  set_color(COLOR_WHITE);
  for (int slot = 0; slot < ENTRIES_PER_PAGE; ++slot) {
    // Slots past the last entry are drawn too, as blanks, or names of the page shown before would
    // remain there.
    const char* text =
        slot <= slot_last ? path_of(static_cast<int16_t>(first_entry_of_page() + slot)) : BLANK_ENTRY_TEXT;
    draw_cell(slot_column(slot), slot_row(slot), text);
  }
  if (flag != PAGE_CELLS_ONLY) draw_key_bar();
}

int16_t cursor_right(int16_t* page_last_slot, int16_t last_index, int16_t current_index) {
  if (last_index < 0) return current_index;
  redraw_current_cell(current_index);
  if (current_index == last_index) {
    g_state.page_index = 0;
    *page_last_slot = last_slot_on_page(last_index);
    // A list of one page is already on the screen, so wrapping round only moves the cursor.
    if (last_index >= ENTRIES_PER_PAGE) draw_page(PAGE_WITH_KEY_BAR, *page_last_slot, last_index);
    put_cursor_on_slot(0);
    return 0;
  }
  // The next entry opens a new page: from 62 the highlight goes to entry 63, slot 0 of page 1.
  if ((current_index + 1) % ENTRIES_PER_PAGE == 0) {
    ++g_state.page_index;
    show_page(page_last_slot, last_index);
    put_cursor_on_slot(0);
    return static_cast<int16_t>(current_index + 1);
  }
  g_state.cursor_col = static_cast<int16_t>(g_state.cursor_col + COLUMN_STEP);
  if (g_state.cursor_col == LAST_CELL_COL + COLUMN_STEP) {
    g_state.cursor_col = FIRST_CELL_COL;
    g_state.cursor_row = static_cast<int16_t>(g_state.cursor_row + ROW_STEP);
  }
  return static_cast<int16_t>(current_index + 1);
}

int16_t cursor_left(int16_t* page_last_slot, int16_t last_index, int16_t current_index) {
  if (last_index < 0) return current_index;
  redraw_current_cell(current_index);
  if (current_index == 0) {
    g_state.page_index = static_cast<int16_t>(last_index / ENTRIES_PER_PAGE);
    *page_last_slot = last_slot_on_page(last_index);
    if (last_index >= ENTRIES_PER_PAGE) draw_page(PAGE_WITH_KEY_BAR, *page_last_slot, last_index);
    put_cursor_on_slot(*page_last_slot);
    return last_index;
  }
  if (current_index % ENTRIES_PER_PAGE == 0) {
    --g_state.page_index;
    show_page(page_last_slot, last_index);
    // A page that has another after it is full, so the entry before this page's first one sits in
    // the last cell.
    g_state.cursor_col = LAST_CELL_COL;
    g_state.cursor_row = LAST_CELL_ROW;
    return static_cast<int16_t>(current_index - 1);
  }
  g_state.cursor_col = static_cast<int16_t>(g_state.cursor_col - COLUMN_STEP);
  if (g_state.cursor_col < FIRST_CELL_COL) {
    g_state.cursor_col = LAST_CELL_COL;
    g_state.cursor_row = static_cast<int16_t>(g_state.cursor_row - ROW_STEP);
  }
  return static_cast<int16_t>(current_index - 1);
}

int16_t cursor_up(int16_t page_last_slot, int16_t last_index, int16_t current_index) {
  if (last_index < 0) return current_index;
  redraw_current_cell(current_index);
  if (g_state.cursor_row == FIRST_CELL_ROW) {
    int lowest_row = page_last_slot / CELLS_PER_ROW;
    g_state.cursor_row = static_cast<int16_t>(FIRST_CELL_ROW + ROW_STEP * lowest_row);
    // Keeps the column while wrapping to the lowest filled row of the same page. When only the
    // first row is filled, lowest_row is 0 and the highlight stays where it is.
    int candidate = current_index + CELLS_PER_ROW * lowest_row;
    if (candidate - first_entry_of_page() <= page_last_slot) return static_cast<int16_t>(candidate);
    // That row is short and holds nothing in this column: the row above does.
    g_state.cursor_row = static_cast<int16_t>(g_state.cursor_row - ROW_STEP);
    return static_cast<int16_t>(candidate - CELLS_PER_ROW);
  }
  g_state.cursor_row = static_cast<int16_t>(g_state.cursor_row - ROW_STEP);
  return static_cast<int16_t>(current_index - CELLS_PER_ROW);
}

int16_t cursor_down(int16_t page_last_slot, int16_t last_index, int16_t current_index) {
  if (last_index < 0) return current_index;
  redraw_current_cell(current_index);
  // Wraps within the page as soon as the cell below is empty, even if a short last row still has
  // entries further left.
  if (current_index + CELLS_PER_ROW - first_entry_of_page() > page_last_slot) {
    g_state.cursor_row = FIRST_CELL_ROW;
    // The remainder is the column because a page holds a whole number of rows, so every page
    // starts at a multiple of CELLS_PER_ROW.
    return static_cast<int16_t>(first_entry_of_page() + current_index % CELLS_PER_ROW);
  }
  g_state.cursor_row = static_cast<int16_t>(g_state.cursor_row + ROW_STEP);
  return static_cast<int16_t>(current_index + CELLS_PER_ROW);
}

int16_t next_page(int16_t* page_last_slot, int16_t last_index, int16_t current_index) {
  // A list of one page, or none, has nowhere to turn to. Otherwise the whole page is redrawn, so
  // the old cell needs no drawing of its own, and the cursor position stands because the slot is
  // kept.
  if (last_index < ENTRIES_PER_PAGE) return current_index;
  int current = current_index;
  ++g_state.page_index;
  if (last_index / ENTRIES_PER_PAGE < g_state.page_index) {
    // page_index is already one too high here. With last_index 199, entry 190 on page 3 becomes
    // 190 - 3 * 63 = 1, the same slot on page 0.
    current -= (g_state.page_index - 1) * ENTRIES_PER_PAGE;
    g_state.page_index = 0;
  } else {
    current += ENTRIES_PER_PAGE;
  }
  return settle_on_page(page_last_slot, last_index, current);
}

int16_t previous_page(int16_t* page_last_slot, int16_t last_index, int16_t current_index) {
  if (last_index < ENTRIES_PER_PAGE) return current_index;
  int current = current_index;
  --g_state.page_index;
  if (g_state.page_index < 0) {
    g_state.page_index = static_cast<int16_t>(last_index / ENTRIES_PER_PAGE);
    // From page 0 the index equals the slot, so adding the last page's start keeps the slot;
    // settle_on_page corrects it if that page is too short.
    current += g_state.page_index * ENTRIES_PER_PAGE;
  } else {
    current -= ENTRIES_PER_PAGE;
  }
  return settle_on_page(page_last_slot, last_index, current);
}

int16_t slot_at(int16_t col, int16_t row, int16_t page_last_slot) {
  const int across = col - FIRST_CELL_COL;
  const int down = row - FIRST_CELL_ROW;
  // Negative distances are refused before dividing, since division truncates toward zero and a
  // column just left of the grid would count as column 0. The remainders then reject the gaps
  // between cells.
  if (across < 0 || down < 0 || across % COLUMN_STEP >= CELL_WIDTH || down % ROW_STEP != 0) return -1;
  const int column = across / COLUMN_STEP;
  const int line = down / ROW_STEP;
  if (column >= CELLS_PER_ROW || line >= ROWS_PER_PAGE) return -1;
  const int slot = line * CELLS_PER_ROW + column;
  return static_cast<int16_t>(slot <= page_last_slot ? slot : -1);
}

// The slot is not checked here: the caller must pass one that holds an entry, such as a result of
// slot_at other than -1.
int16_t cursor_to_slot(int16_t slot, int16_t current_index) {
  redraw_current_cell(current_index);
  put_cursor_on_slot(slot);
  return static_cast<int16_t>(first_entry_of_page() + slot);
}

int16_t cursor_to_entry(int16_t* page_last_slot, int16_t last_index, int16_t current_index, int16_t entry) {
  if (entry < 0 || entry > last_index) return current_index;
  redraw_current_cell(current_index);
  const auto page = static_cast<int16_t>(entry / ENTRIES_PER_PAGE);
  if (page != g_state.page_index) {
    g_state.page_index = page;
    show_page(page_last_slot, last_index);
  }
  // Must follow the page change, because first_entry_of_page reads the new page_index: entry 99
  // becomes slot 36 only once page 1 is set.
  put_cursor_on_slot(entry - first_entry_of_page());
  return entry;
}
