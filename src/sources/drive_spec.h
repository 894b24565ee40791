// Drive specifications: a line cut into words, the words parsed into
// drive_list, and the copy that lets the drive search put it back.
#pragma once

#include <cstdint>

inline constexpr int DRIVE_LINE_SIZE = 130;

void parse_drive_spec(int16_t word_end, char highest_letter, int16_t* error_flag);
void strip_colons_upper(const char* word, char* out);
bool drive_letter_bad(char letter, char highest_letter);
void add_drive(char letter);
void add_drive_range(char first, char last);
void keep_drive_list(int16_t direction, int8_t* buffer);
