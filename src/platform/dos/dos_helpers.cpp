#include "platform/dos/dos_helpers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Past eight the calls of the attributes only queue up in the kernel (3,000
// entries: no faster on twelve threads than on eight).
constexpr unsigned most_helpers = 8;

enum ShareState : int { taken_back = 0, queued = 1, running = 2, finished = 3 };

struct Pool {
  std::mutex mutex;
  std::condition_variable work_queued;
  std::condition_variable work_done;
  std::deque<HelperShare*> queue;
  unsigned helpers = 0;
  bool started = false;
};

// Never destroyed (helpers wait on it to the end); replaced in a child
// after fork, where no helper exists and the mutex may be held.
Pool* g_pool = new Pool;

void* helper(void* argument) {
  Pool& pool = *static_cast<Pool*>(argument);
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work_queued.wait(lock, [&] { return !pool.queue.empty(); });
    HelperShare* share = pool.queue.front();
    pool.queue.pop_front();
    share->state = running;
    lock.unlock();
    share->run(share);
    lock.lock();
    share->state = finished;
    pool.work_done.notify_all();
  }
}

// The first helper starts the others, so that the thread that asked goes on
// meanwhile; each takes work as soon as it runs.
void* first_helper(void* argument) {
  Pool& pool = *static_cast<Pool*>(argument);
  for (unsigned i = 1; i < pool.helpers; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, helper, &pool) == 0) pthread_detach(thread);
  }
  return helper(argument);
}

void before_fork() { g_pool->mutex.lock(); }
void after_fork_in_parent() { g_pool->mutex.unlock(); }
void after_fork_in_child() { g_pool = new Pool; }

// Under the pool's lock. The helpers take no signal: those stay with the
// program's own thread.
void start(Pool& pool) {
  pool.started = true;
  // None where the program may run on one processor only; elsewhere as many
  // as there are processors in the machine, up to eight (pinned to two,
  // eight still took less time than two).
  const unsigned wanted = allowed_processors() < 2 ? 0 : std::min(most_helpers, std::thread::hardware_concurrency());
  static const bool fork_handled = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
  if (wanted < 2 || !fork_handled) return;
  pool.helpers = wanted;
  sigset_t all;
  sigset_t kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, first_helper, &pool) == 0) {
    pthread_detach(thread);
  } else {
    pool.helpers = 0;
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

}  // namespace

unsigned allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

void helpers_prepare() {
  Pool& pool = *g_pool;
  const std::lock_guard<std::mutex> lock(pool.mutex);
  if (!pool.started) start(pool);
}

unsigned helper_count() {
  Pool& pool = *g_pool;
  const std::lock_guard<std::mutex> lock(pool.mutex);
  if (!pool.started) start(pool);
  return pool.helpers;
}

void helpers_hand_out(HelperShare* const* shares, size_t count) {
  Pool& pool = *g_pool;
  const std::lock_guard<std::mutex> lock(pool.mutex);
  if (!pool.started) start(pool);
  if (pool.helpers == 0) return;
  for (size_t i = 0; i < count; ++i) {
    shares[i]->state = queued;
    shares[i]->pool = &pool;
    pool.queue.push_back(shares[i]);
  }
  pool.work_queued.notify_all();
}

void helpers_take_back(HelperShare* const* shares, size_t count, bool run_here) {
  Pool& pool = *g_pool;
  std::vector<HelperShare*> here;
  {
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (size_t i = 0; i < count; ++i) {
      HelperShare* share = shares[i];
      if (share->state == finished || share->state == taken_back) continue;
      if (share->pool != &pool) {
        // Handed out before a fork: its helper is not in this process.
        share->state = taken_back;
        here.push_back(share);
      } else if (share->state == queued) {
        pool.queue.erase(std::find(pool.queue.begin(), pool.queue.end(), share));
        share->state = taken_back;
        here.push_back(share);
      }
    }
    pool.work_done.wait(lock, [&] {
      return std::none_of(shares, shares + count, [&](const HelperShare* share) { return share->state == running; });
    });
  }
  if (!run_here) return;
  for (HelperShare* share : here) share->run(share);
}
