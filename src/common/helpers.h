// The helpers every part of the selector calls: the fatal stop, the checked
// allocation and the change to a drive and directory.
#pragma once

#include <cstdint>

// Selects the drive of path's first byte and changes to its directory;
// 0 when the directory was changed, -1 when not.
int16_t change_to_path(const char* path);
// Stops the program with the out-of-memory message when p is null.
void check_allocated(const void* p);
// A heap copy of text in exactly as many bytes as it needs, checked.
char* heap_copy(const char* text);
// Ends the program with status 1 after restoring the function keys.
[[noreturn]] void fatal_exit();
