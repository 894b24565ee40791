// Drive lists: a line cut into words, the words parsed into
// drive_list, and the copy that lets the drive search put it back.
#pragma once

#include <cstdint>

#include "common/drive_list.h"

// The drive line: at most 129 typed characters and the NUL.
inline constexpr int DRIVE_LINE_SIZE = 130;
// Bytes a word may have as typed, and once its colons are gone.
inline constexpr int DRIVE_WORD_LIMIT = 5;
inline constexpr int DRIVE_WORD_CORE_LIMIT = 3;

// Saved letters as a drive line: every character followed by one blank
// ("ABE" gives "A B E "). Returns 0, or -1 when the line cannot hold them
// (more than 64 characters); line then holds the empty text.
int16_t saved_letters_to_line(const char* saved, char* line);
// Cuts the line in place at blanks into drive_tokens from slot 1 on and
// returns the word end (the number of words plus one).
int16_t cut_drive_words(char* line);
// The highest drive letter: the letter of the last of the logical drives
// that selecting the current drive again reports.
char highest_drive_letter();

// Parses drive_tokens slots 1 to word_end - 1 into drive_list (not emptied
// first); error_flag 1 when a bad word stopped the parse, else 0.
void parse_drive_spec(int16_t word_end, char highest_letter, int16_t* error_flag);
// Copies word into out without its colons, a-z raised.
void strip_colons_upper(const char* word, char* out);
// True for a letter below "A" or above the highest letter, both compared
// as signed bytes (so every byte from 0x80 on is bad).
bool drive_letter_bad(char letter, char highest_letter);
// Appends drive letter - "A" to drive_list unless it is there already.
void add_drive(char letter);
// add_drive for first to last, both included, counting down when first > last.
void add_drive_range(char first, char last);
// Directions of keep_drive_list.
inline constexpr int16_t DRIVE_LIST_TO_BUFFER = 1;
inline constexpr int16_t DRIVE_LIST_FROM_BUFFER = 0;
// DRIVE_LIST_TO_BUFFER (any value but 0): drive_list into buffer;
// DRIVE_LIST_FROM_BUFFER: buffer into drive_list. The buffer has room for 26
// drives and the end mark.
void keep_drive_list(int16_t direction, int8_t* buffer);
