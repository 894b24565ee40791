// PLACEHOLDER: to be replaced by its owner.
#include "sources/current_dir.h"

int16_t list_current_directory(int16_t, int16_t*, int16_t*, int16_t*) { return -1; }
int16_t count_entries(const char*) { return 0; }
void collect_entries(const char*) {}
