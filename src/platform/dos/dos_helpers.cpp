#include "platform/dos/dos_helpers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "platform/process/signals_held.h"

namespace {

// One worker for each processor beside the program's own thread, as a
// scan's reads are spread over them; a bound for machines of very many.
constexpr unsigned most_workers = 63;

constexpr size_t worker_stack_size = 512 << 10;

enum ShareState : int { taken_back = 0, queued = 1, running = 2, finished = 3 };

struct Pool {
  std::mutex mutex;
  std::condition_variable work_queued;
  std::condition_variable work_done;
  std::deque<HelperShare*> queue;
  std::vector<pthread_t> threads;
  unsigned idle = 0;     // workers waiting for work
  unsigned waiting = 0;  // threads waiting for shares to finish
  bool started = false;
  bool stopping = false;
  HelperStopWatch* watches = nullptr;
};

// Never destroyed: a worker may wait on it until it is joined.
Pool& g_pool = *new Pool;

thread_local bool t_on_worker = false;
// Out of memory ends the work in hand (a worker, or a HelperMemoryScope).
thread_local bool t_memory_is_ours = false;

void* work(void* argument) {
  t_on_worker = true;
  t_memory_is_ours = true;
  Pool& pool = *static_cast<Pool*>(argument);
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    ++pool.idle;
    pool.work_queued.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
    --pool.idle;
    if (pool.stopping) return nullptr;
    HelperShare* share = pool.queue.front();
    pool.queue.pop_front();
    share->state = running;
    lock.unlock();
    // A share that runs out of memory is left where it got: the thread that
    // takes it back finds its work undone and does it, or stops, itself.
    try {
      share->run(share);
    } catch (const std::bad_alloc&) {
    }
    lock.lock();
    share->state = finished;
    if (pool.waiting > 0) pool.work_done.notify_all();
  }
}

// Under the pool's lock. The workers take no signal: those stay with the
// program's own thread. As many as the processors beside that thread's own.
void start(Pool& pool) {
  pool.started = true;
  const unsigned allowed = allowed_processors();
  if (allowed < 2) return;
  const unsigned wanted = std::min(most_workers, allowed - 1);
#if defined(__GLIBC__)
  // Each worker would get a malloc arena of its own, 64 MB of address space
  // apiece: with those and 8 MB stacks (eight workers then), a search of
  // 24,000 files ran out of a 200 MB address space while 40 MB were in use.
  // The workers share one.
  mallopt(M_ARENA_MAX, 2);
#endif
  // A worker's calls go no deeper than a directory read: a small stack
  // keeps the address space near what is used.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, worker_stack_size);
  {
    // The workers are born with every signal held: signals reach the program's own thread.
    const SignalsHeld held;
    for (unsigned i = 0; i < wanted; ++i) {
      pthread_t thread{};
      if (pthread_create(&thread, &attributes, work, &pool) != 0) break;
      pool.threads.push_back(thread);
    }
  }
  pthread_attr_destroy(&attributes);
}

unsigned count_locked(Pool& pool) {
  if (!pool.started && !pool.stopping) start(pool);
  return pool.stopping ? 0 : static_cast<unsigned>(pool.threads.size());
}

}  // namespace

unsigned allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

unsigned helper_count() {
  const std::lock_guard<std::mutex> lock(g_pool.mutex);
  return count_locked(g_pool);
}

bool on_helper_thread() { return t_on_worker; }

HelperMemoryScope::HelperMemoryScope() : before_(t_memory_is_ours) { t_memory_is_ours = true; }

HelperMemoryScope::~HelperMemoryScope() { t_memory_is_ours = before_; }

void helpers_out_of_memory() {
  if (t_memory_is_ours) throw std::bad_alloc();
}

bool helpers_memory_is_ours() { return t_memory_is_ours; }

bool helpers_watch_stop(HelperStopWatch* watch) {
  const std::lock_guard<std::mutex> lock(g_pool.mutex);
  if (g_pool.stopping) return false;
  watch->next = g_pool.watches;
  g_pool.watches = watch;
  return true;
}

void helpers_unwatch_stop(HelperStopWatch* watch) {
  const std::lock_guard<std::mutex> lock(g_pool.mutex);
  for (HelperStopWatch** at = &g_pool.watches; *at != nullptr; at = &(*at)->next) {
    if (*at == watch) {
      *at = watch->next;
      return;
    }
  }
}

void helpers_hand_out(HelperShare* const* shares, size_t count, bool in_front) {
  Pool& pool = g_pool;
  size_t wake = 0;
  {
    const std::lock_guard<std::mutex> lock(pool.mutex);
    if (count_locked(pool) == 0) {
      for (size_t i = 0; i < count; ++i) shares[i]->state = taken_back;
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      HelperShare* share = in_front ? shares[count - 1 - i] : shares[i];
      share->state = queued;
      if (in_front) {
        pool.queue.push_front(share);
      } else {
        pool.queue.push_back(share);
      }
    }
    wake = std::min<size_t>(count, pool.idle);
  }
  // Only as many workers as there are shares for, woken once the lock is
  // free for them: the others sleep on.
  for (size_t woken = 0; woken < wake; ++woken) pool.work_queued.notify_one();
}

void helpers_take_back(HelperShare* const* shares, size_t count, bool run_here) {
  Pool& pool = g_pool;
  std::vector<HelperShare*> here;
  {
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (size_t i = 0; i < count; ++i) {
      HelperShare* share = shares[i];
      if (share->state == queued) {
        pool.queue.erase(std::find(pool.queue.begin(), pool.queue.end(), share));
        share->state = taken_back;
        here.push_back(share);
      } else if (share->state == taken_back) {
        here.push_back(share);
      }
    }
    const auto none_running = [&] {
      return std::none_of(shares, shares + count, [&](const HelperShare* share) { return share->state == running; });
    };
    if (!none_running()) {
      ++pool.waiting;
      pool.work_done.wait(lock, none_running);
      --pool.waiting;
    }
    for (size_t i = 0; i < count; ++i) shares[i]->state = finished;
  }
  if (!run_here) return;
  for (HelperShare* share : here) share->run(share);
}

void stop_dos_workers() {
  Pool& pool = g_pool;
  std::vector<pthread_t> threads;
  {
    const std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.stopping) return;
    pool.stopping = true;
    // What no worker has begun stays for its owner, which takes it back.
    for (HelperShare* share : pool.queue) share->state = taken_back;
    pool.queue.clear();
    threads.swap(pool.threads);
    // Work that keeps a worker waiting in it lets it go.
    for (HelperStopWatch* watch = pool.watches; watch != nullptr; watch = watch->next) watch->wake(watch);
  }
  pool.work_queued.notify_all();
  // A worker never calls this (it never ends the program), so none joins itself.
  if (t_on_worker) return;
  for (const pthread_t thread : threads) pthread_join(thread, nullptr);
}
