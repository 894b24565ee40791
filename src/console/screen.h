// Screen primitives: colours, cursor placement, clearing, and the fixed
// furniture of the list screen (frame, page number, key bar).
#pragma once

#include <cstdint>

inline constexpr int16_t COLOR_MAGENTA = 3;
inline constexpr int16_t COLOR_GREEN = 4;
inline constexpr int16_t COLOR_CYAN = 5;
inline constexpr int16_t COLOR_YELLOW = 6;
inline constexpr int16_t COLOR_WHITE = 7;

void set_color(int16_t n);
void set_reverse(int16_t n);
void reset_attributes();
void move_cursor(int16_t col, int16_t row);
void print_spaces(int16_t n);
void clear_prompt_line();
void draw_list_frame();
// The widest page number, "Page 521/521" of a full list, begins here; row 1
// is blanked only to the left of it.
inline constexpr int16_t PAGE_NUMBER_WIDEST_COL = 68;
void draw_page_number(int16_t last);
void draw_key_bar();
// Writes "\x1b[2J": clears the screen and homes the cursor.
void clear_screen();
// Writes "\x1b[>5l" / "\x1b[>5h".
void show_cursor();
void hide_cursor();
// Writes "\x1b[>1l" / "\x1b[>1h": the function-key line on row 24 shown or hidden.
void show_function_line();
void hide_function_line();
// Colour of the frame, comment and file names: green in edit mode, cyan in load mode.
int16_t mode_color();
