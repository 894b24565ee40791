// PLACEHOLDER: to be replaced by its owner.
#include "filelist/entry_list.h"

void allocate_entry_arrays(int16_t) {}
void free_entries(int16_t) {}
void finish_entry_list(int16_t*) {}
void sort_entries(int16_t) {}
void sift_down(int16_t, int16_t) {}
int16_t is_listable_name(const char*) { return 0; }
void store_entry_path(int16_t, const char*) {}
