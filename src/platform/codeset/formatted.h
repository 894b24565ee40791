// printf into a string, for the services that take a format (the console's
// and the files' printf).
#pragma once

#include <cstdarg>
#include <string>

// Replaces *out with fmt formatted with args (which it uses up); returns
// the length, or -1 when vsnprintf refuses the format (*out then empty).
int vformat(std::string* out, const char* fmt, va_list args);
