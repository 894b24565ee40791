// The entry point, start-up, key loop and shut-down, and the small helpers
// other parts of the selector call.
#pragma once

#include <cstdint>

// Runs the selector; ends through dos_exit (status 0, or 1 on a fatal stop).
int pikosel_main(int argc, char** argv);

// Fills start_drive and start_dir from the current drive and directory.
void capture_start_directory();
// Selects the drive of path's first byte and changes to its directory;
// 0 when the directory was changed, -1 when not.
int16_t change_to_path(const char* path);
// Stops the program with the out-of-memory message when p is null.
void check_allocated(const void* p);
// Ends the program with status 1 after restoring the function keys.
[[noreturn]] void fatal_exit();
