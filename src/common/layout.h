// Where things stand on the 80 x 25 text screen: the rows and columns that
// more than one part of the system draws on or reads back (a click).
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr int16_t SCREEN_COLS = 80;
// Blanking a row stops at column 78, so that nothing scrolls.
inline constexpr int16_t ROW_BLANKS = SCREEN_COLS - 1;

// The column that centres a Shift-JIS text (one column per byte) on a row;
// a text wider than the row starts at column 0.
inline int16_t centred_col(const char* text) {
  const int col = (SCREEN_COLS - static_cast<int>(std::strlen(text))) / 2;
  return static_cast<int16_t>(col < 0 ? 0 : col);
}

// The rows above the grid: the title, the target drives (with the page
// number at their right), the location and the comment of the entry.
inline constexpr int16_t TITLE_ROW = 0;
inline constexpr int16_t DRIVES_ROW = 1;
inline constexpr int16_t LOCATION_ROW = 2;
inline constexpr int16_t COMMENT_ROW = 3;

// Row 23 holds the key bar; a prompt or a question takes its place.
inline constexpr int16_t KEY_BAR_ROW = 23;
inline constexpr int16_t PROMPT_ROW = KEY_BAR_ROW;
// A two-line prompt takes its answer on row 24, the hidden function-key line's row.
inline constexpr int16_t PROMPT_ANSWER_ROW = PROMPT_ROW + 1;

// The paged 7 x 9 grid of the list inside the frame.
inline constexpr int16_t ENTRIES_PER_PAGE = 63;
inline constexpr int16_t CELLS_PER_ROW = 7;
inline constexpr int16_t ROWS_PER_PAGE = 9;
inline constexpr int16_t CELL_WIDTH = 8;
inline constexpr int16_t COLUMN_STEP = 11;
inline constexpr int16_t ROW_STEP = 2;
inline constexpr int16_t FIRST_CELL_COL = 2;
inline constexpr int16_t FIRST_CELL_ROW = 5;
inline constexpr int16_t LAST_CELL_COL = 68;
inline constexpr int16_t LAST_CELL_ROW = 21;
static_assert(CELLS_PER_ROW * ROWS_PER_PAGE == ENTRIES_PER_PAGE);
static_assert(FIRST_CELL_COL + (CELLS_PER_ROW - 1) * COLUMN_STEP == LAST_CELL_COL);
static_assert(FIRST_CELL_ROW + (ROWS_PER_PAGE - 1) * ROW_STEP == LAST_CELL_ROW);
