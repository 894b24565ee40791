// The title catalogue TITLE.DAT: one comment per LOGO file, and the blank
// handling that every typed answer shares.
#pragma once

#include <cstdint>

inline constexpr int COMMENT_LIMIT = 76;

int16_t count_title_lines(const char* path);
// Arrays for the lines 0..n of a new catalogue; the one loaded before is
// freed first, so that a catalogue loaded after another replaces it.
void allocate_title_arrays(int16_t n);
void load_titles(const char* path);
// Frees the texts of every catalogue loaded so far, with the arrays; the
// program loads one and keeps it to the end.
void free_titles();
void normalize_blanks(char* text);
void upcase_name(char* text);
