// Directories the kernel was asked to list since the start of the test
// program, counted where the platform asks: at getdents64.
#pragma once

#include <cstdint>

namespace test_platform {

// Listings read to their end (each read counts once, whatever its size).
uint64_t directory_reads();
// Those read on the calling thread (the others, on the scan's workers).
uint64_t directory_reads_here();

// Called on the reading thread each time a listing has been read to its
// end, with the directory's descriptor, before the read returns; null for
// none. A test stops or starves the work there, at a point it chose.
using ListingEndHook = void (*)(int dir_fd);
void set_listing_end_hook(ListingEndHook hook);

}  // namespace test_platform
