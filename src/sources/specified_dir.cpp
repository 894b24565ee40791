// PLACEHOLDER: to be replaced by its owner.
#include "sources/specified_dir.h"

int16_t list_directory(const char*, int16_t*, int16_t*, int16_t*, const char*) { return -1; }
int16_t check_directory_syntax(char*) { return 0; }
void collapse_parent_refs(char*) {}
