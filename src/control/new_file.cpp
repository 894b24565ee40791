// PLACEHOLDER: to be replaced by its owner.
#include "control/new_file.h"

void ask_new_file_name(char* result) { result[0] = 0; }
