// PLACEHOLDER: to be replaced by its owner.
#include "sources/drive_spec.h"

void parse_drive_spec(int16_t, char, int16_t* e) { *e = 0; }
void strip_colons_upper(const char*, char* out) { out[0] = 0; }
bool drive_letter_bad(char, char) { return true; }
void add_drive(char) {}
void add_drive_range(char, char) {}
void keep_drive_list(int16_t, int8_t*) {}
