// PLACEHOLDER: to be replaced by its owner.
#include "platform/platform.h"

int platform_start(int, char**) { return -1; }
int platform_argc() { return 0; }
char** platform_argv() { return nullptr; }
