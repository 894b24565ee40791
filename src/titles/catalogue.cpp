// PLACEHOLDER: to be replaced by its owner.
#include "titles/catalogue.h"

int16_t count_title_lines(const char*) { return 0; }
void allocate_title_arrays(int16_t) {}
void load_titles(const char*) {}
const char* find_comment(const char*) { return nullptr; }
