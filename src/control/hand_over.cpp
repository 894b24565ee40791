// PLACEHOLDER: to be replaced by its owner.
#include "control/hand_over.h"

void read_hand_over_file(const char*, char* picked_path) { picked_path[0] = 0; }
int16_t write_hand_over_file(const char*, int16_t, const char*, const char*) { return -1; }
