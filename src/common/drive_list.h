// Drive letters and numbers, and the walks over drive_list, the drives of
// the drive search: every reader of the list goes through these, so that
// each stops at the same end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/state.h"

// The drives in drive_list before its end mark (at most DRIVE_SLOTS).
int16_t drive_list_length();
// The letters of drive_list in order, each followed by after_each ("AC" with
// "", "A C " with " "), cut to fit size bytes.
void drive_list_letters(char* out, size_t size, const char* after_each);
// Room for the letters of every drive, each with one byte after it.
inline constexpr int DRIVE_LETTERS_SIZE = 2 * DRIVE_SLOTS + 1;

// DOS counts drives from 0 = A when one is selected (and so does
// drive_list), but from 1 = A where 0 stands for the current drive.
inline constexpr char FIRST_DRIVE_LETTER = 'A';
inline int drive_index(char letter) { return letter - FIRST_DRIVE_LETTER; }
inline int drive_number(char letter) { return drive_index(letter) + 1; }
inline char drive_letter(int index) { return static_cast<char>(FIRST_DRIVE_LETTER + index); }
