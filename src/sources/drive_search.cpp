// PLACEHOLDER: to be replaced by its owner.
#include "sources/drive_search.h"

int16_t list_drives(const char*, int16_t*, int16_t*, int16_t*, const char*) { return -1; }
int16_t count_drive_entries(int16_t, int16_t* e) { *e = 0; return 0; }
void collect_drive_entries(int16_t, int16_t* e) { *e = 0; }
int16_t count_tree(const char*, int16_t c) { return c; }
int16_t collect_tree(const char*, int16_t n) { return n; }
void draw_search_progress(int16_t) {}
