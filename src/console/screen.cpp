#include "console/screen.h"

#include <cstdio>
#include <span>

#include "common/console_codes.h"
#include "common/layout.h"
#include "common/state.h"
#include "console/key_bar.h"
#include "console/line_pieces.h"
#include "platform/console/console.h"

namespace {

// Colour number (PC-98 colour code: bit 0 blue, bit 1 red, bit 2 green) to
// the console's escape code.
constexpr int COLOR_CODES[8] = {30, 34, 31, 35, 32, 36, 33, 37};

int color_code(int16_t n) { return COLOR_CODES[((n % 8) + 8) % 8]; }

constexpr int FRAME_HORIZONTAL_PIECES = 38;
constexpr int16_t FRAME_TOP_ROW = 4;
constexpr int16_t FRAME_FIRST_SIDE_ROW = 5;
constexpr int16_t FRAME_LAST_SIDE_ROW = 21;
constexpr int16_t FRAME_RIGHT_COL = 77;
// "Page 1/1" to "Page 99/99" begin here; a wider number ends at the last column.
constexpr int16_t PAGE_NUMBER_COL = 70;
constexpr int16_t PAGE_NUMBER_ROW = DRIVES_ROW;
constexpr int PAGE_NUMBER_WIDTH = SCREEN_COLS - PAGE_NUMBER_COL;

void put_frame_line(const char* left, const char* right) {
  con_write(left);
  for (int i = 0; i < FRAME_HORIZONTAL_PIECES; ++i) con_write(FRAME_HORIZONTAL);
  con_puts(right);
}

}  // namespace

void set_color(int16_t n) { con_printf("\x1b[%dm", color_code(n)); }

void set_reverse(int16_t n) { con_printf("\x1b[%d;7m", color_code(n)); }

void reset_attributes() { con_write(RESET_ATTRIBUTES_CODE); }

void move_cursor(int16_t col, int16_t row) { con_printf("\x1b[%d;%dH", row + 1, col + 1); }

void print_spaces(int16_t n) {
  for (int16_t i = 0; i < n; ++i) con_putc(' ');
}

void clear_prompt_line() {
  move_cursor(0, PROMPT_ROW);
  print_spaces(ROW_BLANKS);
}

void clear_screen() { con_write(CLEAR_SCREEN_CODE); }

void show_cursor() { con_write(SHOW_CURSOR_CODE); }

void hide_cursor() { con_write(HIDE_CURSOR_CODE); }

void show_function_line() { con_write(SHOW_FUNCTION_LINE_CODE); }

void hide_function_line() { con_write(HIDE_FUNCTION_LINE_CODE); }

int16_t mode_color() { return g_state.edit_mode == EDIT_MODE ? COLOR_GREEN : COLOR_CYAN; }

void draw_list_frame() {
  set_color(mode_color());
  move_cursor(0, FRAME_TOP_ROW);
  put_frame_line(FRAME_TOP_LEFT, FRAME_TOP_RIGHT);
  for (int16_t row = FRAME_FIRST_SIDE_ROW; row <= FRAME_LAST_SIDE_ROW; ++row) {
    move_cursor(0, row);
    con_puts(FRAME_SIDE);
    move_cursor(FRAME_RIGHT_COL, row);
    con_puts(FRAME_SIDE);
  }
  // The last side's line feed has put the cursor at column 0 of row 22.
  put_frame_line(FRAME_BOTTOM_LEFT, FRAME_BOTTOM_RIGHT);
  set_color(COLOR_WHITE);
}

// From ten pages on, a page number can be shorter than the one it replaces
// and "Page 100/100" would run past column 79 into the location line: such
// numbers are padded to the width of the last page's and end at column 79.
void draw_page_number(int16_t last) {
  if (last < 0) return;
  int pages = last / ENTRIES_PER_PAGE + 1;
  char text[32];
  char widest[32];
  int len = std::snprintf(text, sizeof text, "Page %d/%d", g_state.page_index + 1, pages);
  int width = std::snprintf(widest, sizeof widest, "Page %d/%d", pages, pages);
  if (pages < 10) {
    move_cursor(PAGE_NUMBER_COL, PAGE_NUMBER_ROW);
    con_printf("%s\n", text);
    return;
  }
  int16_t col = static_cast<int16_t>(width > PAGE_NUMBER_WIDTH ? SCREEN_COLS - width : PAGE_NUMBER_COL);
  move_cursor(col, PAGE_NUMBER_ROW);
  con_write(text);
  print_spaces(static_cast<int16_t>(width - len));
  con_putc('\n');
}

void draw_key_bar() {
  const std::span<const KeyBarLabel> labels = key_bar_labels();
  clear_prompt_line();
  // The labels follow each other with one blank between: one move does.
  move_cursor(labels.front().first_col, KEY_BAR_ROW);
  for (const KeyBarLabel& label : labels) {
    set_reverse(COLOR_WHITE);
    con_write(label.text);
    reset_attributes();
    con_putc(' ');
  }
}
