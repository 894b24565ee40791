// PLACEHOLDER: to be replaced by its owner.
#include "platform/dos.h"
#include <cstdlib>

const char* dos_getenv(const char* name) { return std::getenv(name); }
void dos_exit(int status) { std::exit(status); }
