// Directories the kernel was asked to list since the start of the test
// program, counted where the platform asks: at getdents64.
#pragma once

#include <cstdint>

namespace test_platform {

// Listings read to their end (each read counts once, whatever its size).
uint64_t directory_reads();
// Those read on the calling thread (the others, on the scan's workers).
uint64_t directory_reads_here();

}  // namespace test_platform
