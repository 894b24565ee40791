#include "platform/process/heap.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dos/dos_helpers.h"

namespace {

constexpr int megabyte = 1 << 20;
// The block whose allocation makes the heap grow by its step at once.
constexpr size_t first_block = 256 << 10;
// MADV_POPULATE_WRITE, Linux 5.14 and later; an older kernel refuses it and
// the pages fault one by one as before.
constexpr int populate_write = 23;

// The part of the heap not yet written to: faulted in without being
// written, so that what the program puts there meanwhile stays as it is.
// Set once, before the thread that reads it starts; not on the heap, so
// that the thread never touches the allocator.
struct Range {
  uintptr_t from = 0;
  uintptr_t to = 0;
};
Range g_untouched;

// Set once heap_prepare has run: how the heap grows is set.
bool g_tuned = false;

// What heap_prepare_thread grows a thread's heap to, in blocks below the
// size that glibc would map on their own.
constexpr int thread_blocks = 4;
constexpr size_t thread_block = 2 * megabyte;

void* warm_up(void* argument) {
  const Range& range = *static_cast<const Range*>(argument);
  madvise(reinterpret_cast<void*>(range.from), range.to - range.from, populate_write);
  return nullptr;
}

}  // namespace

void heap_prepare() {
#if defined(__GLIBC__)
  if (g_tuned) return;
  g_tuned = true;
  // Blocks below 4 MB come from the heap too, instead of each from a
  // mapping of its own that is written fresh and unmapped when freed; what
  // is freed stays for the next blocks; the heap grows a megabyte beyond
  // each need.
  mallopt(M_MMAP_THRESHOLD, 4 * megabyte);
  mallopt(M_TRIM_THRESHOLD, 64 * megabyte);
  mallopt(M_TOP_PAD, megabyte);
  // None where the program may run on one processor only: the faults would
  // only move.
  if (allowed_processors() < 2) return;
  // The first block grows the heap; freed, it is the start of the heap's
  // unused top again, which reaches the break.
  void* const block = std::malloc(first_block);
  if (block == nullptr) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  std::free(block);
  const uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(page - 1);
  // A heap that is no longer one run up to the break has no such top.
  if (to <= from || to - from > 4 * static_cast<uintptr_t>(megabyte)) return;
  // A thread of its own, which takes no signal and ends when done: the
  // helpers start meanwhile, and the program's first steps go on.
  g_untouched = Range{from, to};
  sigset_t all;
  sigset_t kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, warm_up, &g_untouched) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
#endif
}

void heap_prepare_thread() {
#if defined(__GLIBC__)
  if (!g_tuned) return;
  // Freed in the opposite order, the blocks join the top of the thread's
  // heap, which stays its size (nothing is trimmed below 64 MB).
  void* blocks[thread_blocks];
  for (void*& block : blocks) {
    block = std::malloc(thread_block);
    // The compiler may drop an allocation that nothing uses.
    asm volatile("" : : "r"(block) : "memory");
  }
  for (int i = thread_blocks; i-- > 0;) std::free(blocks[i]);
#endif
}
