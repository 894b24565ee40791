// The change to the drive and directory that one path names.
#pragma once

#include <cstdint>

// Selects the drive of path's first byte and changes to its directory;
// 0 when the directory was changed, -1 when not.
int16_t change_to_path(const char* path);
