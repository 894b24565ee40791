#include "platform/dos/dos_read_ahead.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/dos/dos_helpers.h"

namespace {

// Listings read ahead and never asked for (a directory the walk passes
// over) are dropped past this many, oldest first: what a walk has still to
// enter is held, not the tree.
constexpr size_t most_kept = 256;

struct Job : HelperShare {
  std::string root;
  ReadAheadDir dir;
  std::vector<FcbName> templates;
  ListingReader reader = nullptr;
  ReadAheadListing result;  // written by the one thread that runs the job
  size_t queued_at = 0;     // the takes made when it was queued

  static void run_job(HelperShare* share);
};

// The program's own thread queues, takes and drops jobs; a worker queues
// the subdirectories of the directory it has read, while there is room,
// so that the walk's next directories are read on every worker and not
// only those of the directory the walk is in. The pool's lock orders what
// a worker wrote before the take.
struct Jobs {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<Job>> by_key;
  std::deque<std::string> order;  // keys, oldest first
};
Jobs& g_jobs = *new Jobs;

// Directories a walk has still to enter beyond those queued, newest batch
// (the deepest directory's) first; queued as jobs are taken. The program's
// own thread alone uses them.
struct Pending {
  std::string root;
  std::vector<FcbName> templates;
  ListingReader reader = nullptr;
  std::deque<ReadAheadDir> dirs;
};
std::deque<Pending>& g_pending = *new std::deque<Pending>;

std::string key_of(const std::string& root, const std::string& host_dir) { return root + '\0' + host_dir; }

std::unique_ptr<Job> take_job(const std::string& key) {
  std::unique_ptr<Job> job;
  {
    const std::lock_guard<std::mutex> lock(g_jobs.mutex);
    const auto found = g_jobs.by_key.find(key);
    if (found == g_jobs.by_key.end()) return nullptr;
    job = std::move(found->second);
    g_jobs.by_key.erase(found);
  }
  HelperShare* share = job.get();
  helpers_take_back(&share, 1, false);
  return job;
}

// The takes of read-ahead listings so far (the walk's directories): a job
// held past twice the room's worth of them is of a directory the walk
// passed over, or of one so far ahead that reading it again costs less
// than holding it. The program's own thread counts; workers read it.
std::atomic<size_t> g_takes{0};
constexpr size_t stale_after = 2 * most_kept;

// On the program's own thread only: a worker never waits for a job.
// Drops the oldest jobs past limit, or (stale_only) those held past
// stale_after takes.
void drop_oldest(size_t limit, bool stale_only = false) {
  for (;;) {
    std::string key;
    {
      const std::lock_guard<std::mutex> lock(g_jobs.mutex);
      // Keys of jobs already taken stay in the order until they reach its front.
      if (g_jobs.order.size() > 4 * most_kept) {
        g_jobs.order.erase(std::remove_if(g_jobs.order.begin(), g_jobs.order.end(),
                                          [](const std::string& k) { return !g_jobs.by_key.contains(k); }),
                           g_jobs.order.end());
      }
      while (!g_jobs.order.empty() && !g_jobs.by_key.contains(g_jobs.order.front())) g_jobs.order.pop_front();
      if (g_jobs.by_key.size() <= limit || g_jobs.order.empty()) return;
      if (stale_only &&
          g_takes.load(std::memory_order_relaxed) - g_jobs.by_key.at(g_jobs.order.front())->queued_at <= stale_after) {
        return;
      }
      key = std::move(g_jobs.order.front());
      g_jobs.order.pop_front();
    }
    take_job(key);
  }
}

// Queues the directories not queued yet; a worker queues only while the
// jobs held stay below the limit.
void queue(const std::string& root, const std::vector<ReadAheadDir>& dirs, const std::vector<FcbName>& templates,
           ListingReader reader, bool from_worker) {
  std::vector<HelperShare*> shares;
  {
    const std::lock_guard<std::mutex> lock(g_jobs.mutex);
    for (const ReadAheadDir& dir : dirs) {
      if (from_worker && g_jobs.by_key.size() >= most_kept) break;
      std::string key = key_of(root, dir.host_dir);
      if (g_jobs.by_key.contains(key)) continue;
      auto job = std::make_unique<Job>();
      job->run = Job::run_job;
      job->root = root;
      job->dir = dir;
      job->templates = templates;
      job->reader = reader;
      job->queued_at = g_takes.load(std::memory_order_relaxed);
      shares.push_back(job.get());
      g_jobs.order.push_back(key);
      g_jobs.by_key.emplace(std::move(key), std::move(job));
    }
    // The walk enters them next, in this order, before anything queued
    // earlier; handed out under the lock, so that no take finds one of
    // them not yet handed out.
    helpers_hand_out(shares.data(), shares.size(), true);
  }
}

// Only Jobs are handed out with run_job.
void Job::run_job(HelperShare* share) {
  Job& job = *static_cast<Job*>(share);  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
  job.result = job.reader(job.root, job.dir, job.templates);
  const std::vector<ReadAheadDir> next = std::move(job.result.next);
  if (!next.empty()) queue(job.root, next, job.templates, job.reader, true);
}

size_t room() {
  const std::lock_guard<std::mutex> lock(g_jobs.mutex);
  return g_jobs.by_key.size() < most_kept ? most_kept - g_jobs.by_key.size() : 0;
}

// The walk enters directories in the order they were given, and those
// queued lie before those pending: a directory it takes that is still
// pending comes after those of its batch it skipped, and the newer batches
// before that one are of subtrees it has left, never to come back. Each
// directory passed over is looked at once here, as it goes.
void passed(const std::string& root, const std::string& host_dir) {
  for (size_t b = 0; b < g_pending.size(); ++b) {
    std::deque<ReadAheadDir>& dirs = g_pending[b].dirs;
    const auto found =
        std::find_if(dirs.begin(), dirs.end(), [&](const ReadAheadDir& dir) { return dir.host_dir == host_dir; });
    if (found == dirs.end() || g_pending[b].root != root) continue;
    dirs.erase(dirs.begin(), found + 1);
    g_pending.erase(g_pending.begin(), g_pending.begin() + static_cast<std::ptrdiff_t>(b));
    if (g_pending.front().dirs.empty()) g_pending.pop_front();
    return;
  }
}

// Queues pending directories once there is room for a quarter of the jobs
// held, the newest batch first: the workers take them in a run, not each
// after a wake-up of its own (70,000 empty subdirectories: 5.7 s one at a
// time, against 2.9 s on one processor). Listings read ahead that the walk
// never took (a directory it did not enter after all) would hold the room
// for good: short of room, the stale ones go. The oldest alone would not
// do: in a wide directory they are the walk's very next (70,000
// subdirectories, all processors: 3.76 s against 2.78 s).
void top_up() {
  if (room() < most_kept / 4) drop_oldest(0, true);
  for (size_t free = room(); free > 0 && !g_pending.empty(); free = room()) {
    Pending& batch = g_pending.front();
    std::vector<ReadAheadDir> next;
    while (next.size() < free && !batch.dirs.empty()) {
      next.push_back(std::move(batch.dirs.front()));
      batch.dirs.pop_front();
    }
    queue(batch.root, next, batch.templates, batch.reader, false);
    if (batch.dirs.empty()) g_pending.pop_front();
  }
}

}  // namespace

void read_ahead(const std::string& root, const std::vector<ReadAheadDir>& dirs, const std::vector<FcbName>& templates,
                ListingReader reader) {
  if (dirs.empty() || helper_count() == 0) return;
  // A directory of 70,000 subdirectories queues 256 of them, not all.
  g_pending.push_front(Pending{root, templates, reader, std::deque<ReadAheadDir>(dirs.begin(), dirs.end())});
  top_up();
  drop_oldest(most_kept);
}

bool take_read_ahead(const std::string& root, const std::string& host_dir, ReadAheadListing* out) {
  // A job not yet begun is dropped: reading it here is sooner than waiting.
  g_takes.fetch_add(1, std::memory_order_relaxed);
  const std::unique_ptr<Job> job = take_job(key_of(root, host_dir));
  // One queued is pending no more; only one the walk reaches unqueued may be.
  if (job == nullptr) passed(root, host_dir);
  top_up();
  if (job == nullptr || job->result.listing == nullptr) return false;
  *out = std::move(job->result);
  return true;
}
