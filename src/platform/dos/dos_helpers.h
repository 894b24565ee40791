// The one pool of worker threads of the DOS layer: directories read ahead
// of a walk, and the attributes of the entries of a large directory. The
// workers start at the first hand-out, only where the program may run on
// two processors or more; they never end the program, never write to the
// console and never exit: what fails on a worker is left undone, and the
// program's own thread, which takes every share back, does it itself.
// The program does not fork while workers run (nothing here survives in a
// child), and every way out joins them before any exit handler runs.
#pragma once

#include <cstddef>

// One share of some piece of work, run once: by a worker, or by the thread
// that handed it out and takes it back before a worker has begun it.
struct HelperShare {
  void (*run)(HelperShare* share) = nullptr;
  // The pool's own.
  int state = 0;
};

// The processors the program may run on (its affinity mask); 1 when it
// cannot be told.
unsigned allowed_processors();

// How many workers there are to be had (started now if need be); 0 on a
// single processor and once the workers are stopped.
unsigned helper_count();
// Queues the shares for the workers, the first to be run first; in_front
// puts them before everything queued earlier. Every share handed out is
// taken back before it goes (helpers_take_back), whether or not a worker
// ran it.
void helpers_hand_out(HelperShare* const* shares, size_t count, bool in_front = false);
// Takes the shares back: those no worker has begun are run here (run_here)
// or dropped; then waits for those a worker is running.
void helpers_take_back(HelperShare* const* shares, size_t count, bool run_here);
// True on a worker thread.
bool on_helper_thread();
// Out of memory on a worker (from the allocator's handler): ends the share
// the worker runs, undone, by throwing std::bad_alloc to the worker's loop,
// which catches it. Never called on any other thread.
[[noreturn]] void helper_out_of_memory();

// Stops the workers: nothing queued is begun any more, what runs is waited
// for and every worker is joined. Called on every way out of the program,
// before the exit handlers tear down what the workers use; more calls do
// nothing, and later hand-outs run nothing.
void stop_dos_workers();
