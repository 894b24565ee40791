// DOS's own numbers: the error codes its calls return and the attribute
// bits of a directory entry. Apart from dos.h so that the pieces below it
// (attributes, listings, the scan, the walk) can name them without
// including the services they serve.
#pragma once

#include <cstdint>

namespace dos_error {
inline constexpr int file_not_found = 2;
inline constexpr int path_not_found = 3;
inline constexpr int access_denied = 5;
inline constexpr int invalid_drive = 15;
inline constexpr int no_more_files = 18;
}  // namespace dos_error

namespace dos_attr {
inline constexpr uint8_t read_only = 0x01;
inline constexpr uint8_t hidden = 0x02;
inline constexpr uint8_t system = 0x04;
inline constexpr uint8_t directory = 0x10;
inline constexpr uint8_t archive = 0x20;
}  // namespace dos_attr
