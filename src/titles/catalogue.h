// The title catalogue TITLE.DAT: one comment per LOGO file, and the blank
// handling that every typed answer shares.
#pragma once

#include <cstdint>

inline constexpr int COMMENT_LIMIT = 76;

int16_t count_title_lines(const char* path);
void allocate_title_arrays(int16_t n);
void load_titles(const char* path);
// Frees the texts of every catalogue loaded so far, with the arrays. The
// program never frees its catalogue; a process that loads one catalogue
// after another (the tests, the fuzzers) does.
void free_titles();
void normalize_blanks(char* text);
void upcase_name(char* text);
