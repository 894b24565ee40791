// Memory that runs out where a test says, for this test program alone: it
// replaces operator new. An allocation that finds no memory goes to the
// new handler as one that really found none would (the program's handler
// ends the work in hand on a worker or inside a HelperMemoryScope, and
// stops the program anywhere else), and then finds memory again.
#pragma once

#include <cstdint>

namespace test_platform {

// The nth allocation made on the pool's workers from now on (1: the next
// one, on whichever worker makes it) finds no memory; 0 takes that back.
void fail_worker_allocation(uint64_t nth);
// Allocations made on the calling thread where the platform ends the work
// in hand when memory runs out (helpers_memory_is_ours: the program's own
// part of a scan), counted from 0 again; the nth of them from now on (1:
// the next) finds no memory, none with 0.
void count_platform_allocations_here(uint64_t fail_nth);
uint64_t platform_allocations_here();
// How many allocations have found no memory since the program began.
uint64_t failed_allocations();

}  // namespace test_platform
