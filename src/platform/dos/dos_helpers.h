// The one pool of worker threads of the DOS layer: the scan of a walk's
// subtree, and the attributes of the entries of a large directory. The
// workers start at the first hand-out, only where the program may run on
// two processors or more, one for each processor beside the program's own
// thread; they never end the program, never write to the console and
// never exit: what fails on a worker is left undone, and the program's own
// thread, which takes every share back, does it itself.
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

// While one lives on the program's own thread, memory that runs out there
// ends the work in hand as it does on a worker, to be done again by
// plainer means, instead of stopping the program.
class HelperMemoryScope {
 public:
  HelperMemoryScope();
  ~HelperMemoryScope();
  HelperMemoryScope(const HelperMemoryScope&) = delete;
  HelperMemoryScope& operator=(const HelperMemoryScope&) = delete;

 private:
  bool before_;
};
// Out of memory (from the allocator's handler): on a worker, or inside a
// HelperMemoryScope, ends the work in hand, undone, by throwing
// std::bad_alloc to the loop that runs it, which catches it. Returns
// anywhere else: the caller stops the program.
void helpers_out_of_memory();
// Whether out of memory on this thread, now, ends the work in hand (a
// worker, or inside a HelperMemoryScope).
bool helpers_memory_is_ours();

// Told when the workers stop while work of its own is under way, so that
// a worker waiting in it returns at once. wake runs under the pool's lock.
struct HelperStopWatch {
  void (*wake)(HelperStopWatch* watch) = nullptr;
  HelperStopWatch* next = nullptr;  // the pool's own
};
// Watches from now until unwatched; false (nothing watched) when the
// workers are stopped already.
bool helpers_watch_stop(HelperStopWatch* watch);
void helpers_unwatch_stop(HelperStopWatch* watch);

// Stops the workers: nothing queued is begun any more, what runs is waited
// for and every worker is joined. Called on every way out of the program,
// before the exit handlers tear down what the workers use; more calls do
// nothing, and later hand-outs run nothing.
void stop_dos_workers();
