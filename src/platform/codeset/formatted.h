// printf into a string, for the services that take a format (the console's
// and the files' printf), and numbers as the messages write them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Replaces *out with fmt formatted with args (which it uses up); returns
// the length, or -1 when vsnprintf refuses the format (*out then empty).
int vformat(std::string* out, const char* fmt, va_list args);
// "32767" as "32,767".
std::string with_commas(int64_t number);
