// The specified-directory source: a directory typed at the f･2 prompt, or
// given on the command line or in the hand-over file.
#pragma once

#include <cstdint>

// saved: the directory text, or null to prompt for one.
int16_t list_directory(const char* saved, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index,
                       const char* highlighted_path);
int16_t check_directory_syntax(char* text);
void collapse_parent_refs(char* path);
