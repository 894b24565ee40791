// The drive search: every directory of every named drive walked twice
// (count, then collect) behind the progress window.
#pragma once

#include <cstdint>

// saved: the saved letters, or null to prompt for a specification.
int16_t list_drives(const char* saved, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index,
                    const char* highlighted_path);
int16_t count_drive_entries(int16_t word_end, int16_t* error_flag);
void collect_drive_entries(int16_t word_end, int16_t* error_flag);
int16_t count_tree(const char* pattern, int16_t count);
int16_t collect_tree(const char* pattern, int16_t next_index);
void draw_search_progress(int16_t flag);
