// The host's code sets: how their names compare, which one a locale
// uses, the columns a character takes in UTF-8, and one character through
// an iconv converter.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

// A code set's name the way the C library compares them: lower case,
// without '-' and '_' ("UTF-8", "utf8" and "UTF_8" all give "utf8").
std::string codeset_key(std::string_view codeset);
bool codeset_is_utf8(std::string_view codeset);

// The code set (as nl_langinfo(CODESET) names it) of the locale name, as
// newlocale takes it ("" for the one of LC_ALL, LC_CTYPE, LANG); false when
// that locale is not installed. The program's own locale is not changed.
bool locale_codeset(const char* name, std::string* codeset);

// Columns of the character cp as the C.UTF-8 locale's wcwidth gives them
// (a UTF-8 terminal's own count): 0 for a combining mark, -1 for what does
// not print. Without that locale, 1 below DEL and -1 for the rest.
int utf8_columns(char32_t cp);

// Converts one whole character (or a few) through cd, from and back to the
// initial shift state so that no call leaves state for the next; appends
// the result to *out. False when cd is not open, has no counterpart for
// the input or needs more than 32 bytes for it (*out then untouched).
bool iconv_whole(iconv_t cd, std::string_view in, std::string* out);
