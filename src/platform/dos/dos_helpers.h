// Threads kept for work of the DOS layer that spreads over processors (the
// attributes of the entries of a large directory). They are started once,
// ahead of need and from a thread of their own, so that handing work out
// costs a wake-up and never the start of a thread on the program's own.
#pragma once

#include <cstddef>

// One share of some piece of work, run once: by a helper, or by the thread
// that handed it out and takes it back before a helper has begun it.
struct HelperShare {
  void (*run)(HelperShare* share) = nullptr;
  // The pool's own.
  int state = 0;
  const void* pool = nullptr;
};

// The processors the program may run on (its affinity mask); 1 when it
// cannot be told.
unsigned allowed_processors();

// Starts the helpers now (none on a single processor), from a thread of
// their own; the first hand-out does it otherwise.
void helpers_prepare();
// How many helpers there are to be had; 0 on a single processor.
unsigned helper_count();
// Queues the shares for the helpers. Every share handed out is taken back
// before it goes (helpers_take_back), whether or not a helper ran it.
void helpers_hand_out(HelperShare* const* shares, size_t count);
// Takes the shares back: those no helper has begun are run here (run_here)
// or dropped; then waits for those a helper is running. In a child after
// fork, where the helpers of the parent do not exist, nothing is waited for.
void helpers_take_back(HelperShare* const* shares, size_t count, bool run_here);
