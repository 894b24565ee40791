#include "platform/dos/dos_read_ahead.h"

#include <algorithm>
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
  std::string host_dir;
  std::vector<FcbName> templates;
  ListingReader reader = nullptr;
  ReadAheadListing result;  // written by the one thread that runs the job

  static void run_job(HelperShare* share) {
    Job& job = *static_cast<Job*>(share);
    job.result = job.reader(job.root, job.host_dir, job.templates);
  }
};

// The program's own thread alone queues and takes jobs; the workers only
// run them, and the pool's lock orders what they wrote before the take.
struct Jobs {
  std::unordered_map<std::string, std::unique_ptr<Job>> by_key;
  std::deque<std::string> order;  // keys, oldest first
};
Jobs& g_jobs = *new Jobs;

std::string key_of(const std::string& root, const std::string& host_dir) { return root + '\0' + host_dir; }

std::unique_ptr<Job> take_job(const std::string& key) {
  const auto found = g_jobs.by_key.find(key);
  if (found == g_jobs.by_key.end()) return nullptr;
  std::unique_ptr<Job> job = std::move(found->second);
  g_jobs.by_key.erase(found);
  HelperShare* share = job.get();
  helpers_take_back(&share, 1, false);
  return job;
}

void drop_oldest() {
  while (g_jobs.by_key.size() > most_kept && !g_jobs.order.empty()) {
    const std::string key = std::move(g_jobs.order.front());
    g_jobs.order.pop_front();
    take_job(key);
  }
  // Keys of jobs already taken stay in the order until they reach its front.
  if (g_jobs.order.size() > 4 * most_kept) {
    g_jobs.order.erase(std::remove_if(g_jobs.order.begin(), g_jobs.order.end(),
                                      [](const std::string& key) { return g_jobs.by_key.count(key) == 0; }),
                       g_jobs.order.end());
  }
}

}  // namespace

void read_ahead(const std::string& root, const std::vector<std::string>& host_dirs,
                const std::vector<FcbName>& templates, ListingReader reader) {
  if (host_dirs.empty() || helper_count() == 0) return;
  std::vector<HelperShare*> shares;
  for (const std::string& dir : host_dirs) {
    std::string key = key_of(root, dir);
    if (g_jobs.by_key.count(key) != 0) continue;
    auto job = std::make_unique<Job>();
    job->run = Job::run_job;
    job->root = root;
    job->host_dir = dir;
    job->templates = templates;
    job->reader = reader;
    shares.push_back(job.get());
    g_jobs.order.push_back(key);
    g_jobs.by_key.emplace(std::move(key), std::move(job));
  }
  // The walk enters them next, in this order, before anything queued earlier.
  helpers_hand_out(shares.data(), shares.size(), true);
  drop_oldest();
}

bool take_read_ahead(const std::string& root, const std::string& host_dir, ReadAheadListing* out) {
  // A job not yet begun is dropped: reading it here is sooner than waiting.
  const std::unique_ptr<Job> job = take_job(key_of(root, host_dir));
  if (job == nullptr || job->result.listing == nullptr) return false;
  *out = std::move(job->result);
  return true;
}
