// PLACEHOLDER: to be replaced by its owner.
#include "filelist/grid.h"

int16_t last_slot_on_page(int16_t) { return 0; }
void draw_cell(int16_t, int16_t, const char*) {}
void draw_page(int16_t, int16_t, int16_t) {}
int16_t cursor_right(int16_t*, int16_t, int16_t c) { return c; }
int16_t cursor_left(int16_t*, int16_t, int16_t c) { return c; }
int16_t cursor_up(int16_t, int16_t, int16_t c) { return c; }
int16_t cursor_down(int16_t, int16_t, int16_t c) { return c; }
int16_t next_page(int16_t*, int16_t, int16_t c) { return c; }
int16_t previous_page(int16_t*, int16_t, int16_t c) { return c; }
