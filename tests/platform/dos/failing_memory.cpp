/*
 * Replaces global operator new and delete over malloc and free, so that a test can make a chosen
 * allocation fail. Workers share one atomic countdown; other threads count their own allocations.
 * Each call decides once whether to fail, before its retry loop.
 */
#include "platform/dos/failing_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/dos/dos_helpers.h"

namespace {

// Allocations on the workers left before the one that fails (0: none is to).
std::atomic<uint64_t> g_worker_countdown{0};
std::atomic<uint64_t> g_failed{0};
thread_local uint64_t t_platform_allocations = 0;
thread_local uint64_t t_platform_fail_at = 0;

bool fails_now() {
  if (helpers_memory_is_ours() && !on_helper_thread()) {
    ++t_platform_allocations;
    // The count is already at least 1 here, so a fail_at of 0 matches nothing.
    if (t_platform_allocations == t_platform_fail_at) return true;
  }
  if (g_worker_countdown.load() == 0 || !on_helper_thread()) return false;
  uint64_t left = g_worker_countdown.load();
  // Only the worker that takes the count from 1 to 0 fails.
  while (left > 0 && !g_worker_countdown.compare_exchange_weak(left, left - 1)) {
  }
  // Of two workers racing at 1, the loser's failed exchange reloads left as 0.
  return left == 1;
}

}  // namespace

void* operator new(size_t size) {
  bool fail = fails_now();
  for (;;) {
    if (!fail) {
      // malloc(0) may return null, which would pass for exhausted memory.
      if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    } else {
      // Counted before the handler runs, as a handler that throws does not return here.
      g_failed.fetch_add(1);
      fail = false;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace test_platform {

void fail_worker_allocation(uint64_t nth) { g_worker_countdown.store(nth); }

void count_platform_allocations_here(uint64_t fail_nth) {
  t_platform_allocations = 0;
  t_platform_fail_at = fail_nth;
}

uint64_t platform_allocations_here() { return t_platform_allocations; }

uint64_t failed_allocations() { return g_failed.load(); }

}  // namespace test_platform
