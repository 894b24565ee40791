// Stands in for the C library's getdents64 within this test program, so
// that the tests of the directory cache see every listing the kernel gives.
#include "platform/dos/directory_reads.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

// The scan's workers list directories too.
std::atomic<uint64_t> g_listings_ended{0};
thread_local uint64_t t_listings_ended = 0;
std::atomic<test_platform::ListingEndHook> g_hook{nullptr};

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) noexcept {
  const long got = ::syscall(SYS_getdents64, fd, buffer, length);
  // A listing is read until the kernel has no more entries for it.
  if (got == 0) {
    g_listings_ended.fetch_add(1, std::memory_order_relaxed);
    ++t_listings_ended;
    if (const test_platform::ListingEndHook hook = g_hook.load()) hook(fd);
  }
  return static_cast<ssize_t>(got);
}

namespace test_platform {

uint64_t directory_reads() { return g_listings_ended.load(std::memory_order_relaxed); }

uint64_t directory_reads_here() { return t_listings_ended; }

void set_listing_end_hook(ListingEndHook hook) { g_hook.store(hook); }

}  // namespace test_platform
