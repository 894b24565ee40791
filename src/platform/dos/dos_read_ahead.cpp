#include "platform/dos/dos_read_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/codeset/sjis.h"
#include "platform/dos/dos_helpers.h"
#include "platform/process/heap.h"

namespace {

// Past this many the workers only queue up on the same directory blocks
// (a tree of small directories read faster on eight than on four; on
// fourteen no faster than on eight).
constexpr unsigned most_workers = 8;
// Listings read ahead and never asked for (a directory the walk passes
// over) are dropped past this many, oldest first.
constexpr size_t most_unclaimed = 1024;
// A walk that goes far astray from what was queued: older requests go.
constexpr size_t most_queued = 8192;

enum class JobState { queued, running, done };

struct Job {
  std::string root;
  std::string host_dir;
  std::vector<FcbName> templates;
  ListingReader reader = nullptr;
};

struct JobRecord {
  JobState state = JobState::queued;
  ReadAheadListing result;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable work_queued;
  std::condition_variable work_done;
  std::deque<std::string> queue;  // keys, the next to read first
  std::unordered_map<std::string, Job> jobs;
  std::unordered_map<std::string, JobRecord> records;
  std::deque<std::string> finished;  // keys in the order they were read
  // The listing the walk waits for, if any: a worker that finishes another
  // one does not wake it.
  std::string awaited;
  unsigned workers = 0;
  unsigned running = 0;
  bool stopping = false;
};

// Never destroyed (workers may outlive main's return); replaced in a child
// after fork, where no worker exists and the mutex may be held.
Pool* g_pool = new Pool;

std::string key_of(const std::string& root, const std::string& host_dir) { return root + '\0' + host_dir; }

void drop_unclaimed(Pool& pool) {
  while (pool.finished.size() > most_unclaimed) {
    const auto found = pool.records.find(pool.finished.front());
    if (found != pool.records.end() && found->second.state == JobState::done) pool.records.erase(found);
    pool.finished.pop_front();
  }
}

void* work(void* argument) {
  heap_prepare_thread();
  Pool& pool = *static_cast<Pool*>(argument);
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work_queued.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
    if (pool.stopping) return nullptr;
    const std::string key = std::move(pool.queue.front());
    pool.queue.pop_front();
    Job job = std::move(pool.jobs.at(key));
    pool.jobs.erase(key);
    pool.records[key].state = JobState::running;
    ++pool.running;
    lock.unlock();
    ReadAheadListing result = job.reader(job.root, job.host_dir, job.templates);
    lock.lock();
    JobRecord& record = pool.records[key];
    record.state = JobState::done;
    record.result = std::move(result);
    pool.finished.push_back(key);
    drop_unclaimed(pool);
    --pool.running;
    if (key == pool.awaited || (pool.stopping && pool.running == 0)) pool.work_done.notify_all();
  }
}

// At exit no worker may still be reading: the converters and tables they
// use are destroyed after this runs.
void stop_workers() {
  Pool& pool = *g_pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.stopping = true;
  pool.queue.clear();
  pool.work_queued.notify_all();
  pool.work_done.wait(lock, [&] { return pool.running == 0; });
}

void before_fork() { g_pool->mutex.lock(); }
void after_fork_in_parent() { g_pool->mutex.unlock(); }
void after_fork_in_child() { g_pool = new Pool; }

// The workers take no signal: those stay with the program's own thread.
void start_workers(Pool& pool) {
  const unsigned count = std::min(most_workers, allowed_processors());
  if (count < 2) return;
  static const bool registered = [] {
    // What the workers use is set up before the handler is registered, so
    // that it is torn down only after the handler has run.
    std::string ignored;
    utf8_to_sjis("\xe3\x81\x82", &ignored);
    sjis_to_utf8("\x82\xa0");
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    return std::atexit(stop_workers) == 0;
  }();
  if (!registered) return;
  sigset_t all;
  sigset_t kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  for (unsigned i = 0; i < count; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, work, &pool) != 0) break;
    pthread_detach(thread);
    ++pool.workers;
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

}  // namespace

void read_ahead(const std::string& root, const std::vector<std::string>& host_dirs,
                const std::vector<FcbName>& templates, ListingReader reader) {
  Pool& pool = *g_pool;
  const std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.stopping) return;
  if (pool.workers == 0) start_workers(pool);
  if (pool.workers == 0) return;
  for (auto dir = host_dirs.rbegin(); dir != host_dirs.rend(); ++dir) {
    std::string key = key_of(root, *dir);
    if (pool.records.count(key) != 0) continue;
    pool.records[key].state = JobState::queued;
    pool.jobs[key] = Job{root, *dir, templates, reader};
    pool.queue.push_front(std::move(key));
  }
  while (pool.queue.size() > most_queued) {
    pool.jobs.erase(pool.queue.back());
    pool.records.erase(pool.queue.back());
    pool.queue.pop_back();
  }
  pool.work_queued.notify_all();
}

bool take_read_ahead(const std::string& root, const std::string& host_dir, ReadAheadListing* out) {
  Pool& pool = *g_pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  const std::string key = key_of(root, host_dir);
  auto found = pool.records.find(key);
  if (found == pool.records.end()) return false;
  if (found->second.state == JobState::queued) {
    // Not started: reading it here is sooner than waiting for a worker.
    pool.queue.erase(std::find(pool.queue.begin(), pool.queue.end(), key));
    pool.jobs.erase(key);
    pool.records.erase(found);
    return false;
  }
  pool.awaited = key;
  pool.work_done.wait(lock, [&] {
    found = pool.records.find(key);
    return found == pool.records.end() || found->second.state == JobState::done;
  });
  pool.awaited.clear();
  if (found == pool.records.end()) return false;
  *out = std::move(found->second.result);
  pool.records.erase(found);
  return out->listing != nullptr;
}
