// Walks over drive_list, the drives of the drive search: every reader of
// the list goes through these, so that each stops at the same end.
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
