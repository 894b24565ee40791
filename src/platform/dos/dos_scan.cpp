#include "platform/dos/dos_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/dos_helpers.h"
#include "platform/dos/dos_paths.h"
#include "platform/process/hang_up.h"

namespace {

constexpr uint32_t no_child = UINT32_MAX;
constexpr uint8_t refused_flag = 1;

uint32_t read_u32(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void append_u32(std::string* out, uint32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out->append(bytes, sizeof value);
}

void put_u32(std::string* out, size_t at, uint32_t value) { std::memcpy(out->data() + at, &value, sizeof value); }

int64_t nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Hidden, system and directory entries only when their bit is asked for.
bool mask_admits(uint8_t mask, uint8_t attributes) { return (static_cast<uint8_t>(~mask) & attributes & 0x16) == 0; }

bool hidden_by_name(std::string_view host_name) { return !host_name.empty() && host_name.front() == '.'; }

// A directory still to scan or to look at again.
struct Job {
  ScannedDirectory* node = nullptr;
  std::string host_dir;
  size_t dos_length = 0;
  bool through_link = false;
};

// The directories reached through a link, by their host identity: a link
// may lead where the scan has been, or round in a loop. Each is scanned
// once; a directory reached by its path of plain names alone needs no
// such record (no two such paths lead to one directory).
class LinkedDirectories {
 public:
  // The directory first scanned as this one, or null (it is this one now).
  const ScannedDirectory* claim(const ScannedDirectory* node) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto [at, added] = claimed_.try_emplace({node->device, node->inode}, node);
    return added ? nullptr : at->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, const ScannedDirectory*> claimed_;
};

struct Jobs;
using JobWork = void (*)(Jobs& jobs, Job& job, std::vector<Job>* next);

// What every thread of one scan (or one look at a scan again) shares.
struct Jobs {
  const Scan* scan = nullptr;
  JobWork work = nullptr;
  LinkedDirectories linked;

  std::mutex mutex;
  std::condition_variable ready;
  std::vector<Job> stack;  // last in, first out
  size_t busy = 0;         // jobs taken and not yet done
  unsigned waiting = 0;    // threads waiting for a job
  bool cancelled = false;  // out of memory, or the program ending: no more jobs are begun
};

// Closes the directory however the work on it ends.
struct OpenDirectory {
  int fd;
  explicit OpenDirectory(const std::string& host_dir, int mode)
      : fd(open(host_dir.c_str(), mode | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() {
    if (fd >= 0) close(fd);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
};

// Whether the user may search the subdirectory (whose entry in listing's
// directory, open as dir_fd where it is open, is host_name, or a link to
// target): one may read a directory it may not search.
bool searchable(const DosListing& listing, int dir_fd, const std::string& host_name, const std::string* target) {
  if (target != nullptr) return faccessat(AT_FDCWD, target->c_str(), X_OK, 0) == 0;
  if (dir_fd >= 0) return faccessat(dir_fd, host_name.c_str(), X_OK, 0) == 0;
  return faccessat(AT_FDCWD, joined(listing.host_dir, host_name).c_str(), X_OK, 0) == 0;
}

// The answers of the templates' searches of listing, into block; the
// subdirectories they gave into *given.
void add_answers(const Scan& scan, const DosListing& listing, int dir_fd, bool at_root, std::string* block,
                 std::vector<uint32_t>* given) {
  for (const ScanTemplate& search : scan.templates) {
    const size_t length_at = block->size();
    append_u32(block, 0);
    const bool asks_directories = (search.mask & dos_attr::directory) != 0;
    const bool asks_hidden = (search.mask & dos_attr::hidden) != 0;
    const auto add = [&](uint8_t attributes, std::string_view name) {
      block->push_back(static_cast<char>(attributes));
      block->append(name).push_back('\0');
    };
    if (!at_root && asks_directories) {
      for (const char* dots : {".", ".."}) {
        if (fcb_matches(search.pattern, fcb_from_dos_name(dots))) add(dos_attr::directory, dots);
      }
    }
    for (const DosEntry& entry : listing.matching(search.pattern)) {
      const bool directory = listing.is_directory(entry);
      // Entries the mask leaves out whatever else their attributes say
      // cost no look at them.
      if ((directory && !asks_directories) || (hidden_by_name(listing.host_name(entry)) && !asks_hidden)) continue;
      const uint8_t attributes =
          directory || !asks_directories ? listing.attributes(entry, dir_fd) : static_cast<uint8_t>(dos_attr::archive);
      if (!mask_admits(search.mask, attributes)) continue;
      add(attributes, dos_name_text(entry.name));
      if (directory) given->push_back(entry.index);
    }
    put_u32(block, length_at, static_cast<uint32_t>(block->size() - length_at - sizeof(uint32_t)));
  }
  std::sort(given->begin(), given->end());
  given->erase(std::unique(given->begin(), given->end()), given->end());
}

// What the scan keeps of one directory, from its listing (open as dir_fd
// where it is open); the subdirectories to scan next go into next.
void build(const Scan& scan, const DosListing& listing, int dir_fd, size_t dos_length, bool at_root,
           ScannedDirectory* node, std::vector<Job>* next) {
  node->device = listing.stamp.device;
  node->inode = listing.stamp.inode;
  node->modified_ns = nanoseconds(listing.stamp.modified);
  node->changed_ns = nanoseconds(listing.stamp.changed);
  node->settled = stamp_is_settled(listing.stamp);
  std::string block;
  append_u32(&block, 0);
  std::vector<uint32_t> given;
  add_answers(scan, listing, dir_fd, at_root, &block, &given);
  // Every subdirectory is in the table, so that a change into any other
  // name is known to fail without a read; those the searches gave are
  // scanned.
  const std::vector<DosEntry> all = listing.directories();
  const size_t table_at = block.size();
  put_u32(&block, 0, static_cast<uint32_t>(table_at));
  append_u32(&block, static_cast<uint32_t>(all.size()));
  block.resize(block.size() + sizeof(uint32_t) * all.size());
  std::vector<Job> found;
  for (size_t i = 0; i < all.size(); ++i) {
    const DosEntry& entry = all[i];
    put_u32(&block, table_at + sizeof(uint32_t) * (i + 1), static_cast<uint32_t>(block.size()));
    const std::string_view dos_name = dos_name_text(entry.name);
    const std::string* target = listing.host.link_target(entry.index);
    const std::string host_name(listing.host_name(entry));
    const size_t child_length = dos_length + (dos_length == 0 ? 0 : 1) + dos_name.size();
    uint32_t child = no_child;
    uint8_t flags = 0;
    if (child_length <= dos_directory_limit && std::binary_search(given.begin(), given.end(), entry.index)) {
      if (searchable(listing, dir_fd, host_name, target)) {
        child = static_cast<uint32_t>(found.size());
        found.push_back(Job{nullptr, listing.host_path(entry), child_length, target != nullptr});
      } else {
        flags = refused_flag;
      }
    }
    append_u32(&block, child);
    block.push_back(static_cast<char>(flags));
    block.append(dos_name).push_back('\0');
    block.append(target != nullptr ? *target : host_name).push_back('\0');
  }
  node->block = std::make_unique<char[]>(block.size());
  std::memcpy(node->block.get(), block.data(), block.size());
  node->children = std::make_unique<ScannedDirectory[]>(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    found[i].node = &node->children[i];
    found[i].node->dos_length = static_cast<uint8_t>(found[i].dos_length);
    next->push_back(std::move(found[i]));
  }
  node->checked = scan.checked;
  node->state = ScannedDirectory::State::done;
}

void scan_one(Jobs& jobs, Job& job, std::vector<Job>* next) {
  ScannedDirectory* node = job.node;
  const OpenDirectory directory(job.host_dir, O_RDONLY);
  DosListing listing;
  if (directory.fd < 0 || !listing.read(jobs.scan->root, job.host_dir, directory.fd)) {
    node->state = ScannedDirectory::State::unreadable;
    return;
  }
  if (job.through_link) {
    node->device = listing.stamp.device;
    node->inode = listing.stamp.inode;
    if (const ScannedDirectory* first = jobs.linked.claim(node)) {
      node->same_as = first;
      node->state = ScannedDirectory::State::seen_before;
      return;
    }
  }
  build(*jobs.scan, listing, directory.fd, job.dos_length, false, node, next);
}

void check_one(Jobs& jobs, Job& job, std::vector<Job>* next) {
  ScannedDirectory* node = job.node;
  if (node->state != ScannedDirectory::State::done) return;
  if (node->unchanged(job.host_dir)) node->checked = jobs.scan->checked;
  for (size_t i = 0; i < node->subdirectory_count(); ++i) {
    ScannedSubdirectory below;
    node->subdirectory_at(i, &below);
    if (below.scanned == nullptr) continue;
    std::string host_dir = below.host_name.front() == '/' ? std::string(below.host_name)
                                                          : joined(job.host_dir, std::string(below.host_name));
    next->push_back(Job{below.scanned, std::move(host_dir), below.scanned->dos_length, false});
  }
}

// Takes jobs until none is left and no thread has one in hand (or the work
// is cancelled); on the program's thread a hang-up of the terminal is
// noticed between them.
void take_jobs(Jobs& jobs, bool program_thread) {
  std::vector<Job> next;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(jobs.mutex);
      ++jobs.waiting;
      jobs.ready.wait(lock, [&] { return jobs.cancelled || !jobs.stack.empty() || jobs.busy == 0; });
      --jobs.waiting;
      if (jobs.cancelled || jobs.stack.empty()) {
        jobs.ready.notify_all();
        return;
      }
      job = std::move(jobs.stack.back());
      jobs.stack.pop_back();
      ++jobs.busy;
    }
    next.clear();
    bool undone = false;
    try {
      jobs.work(jobs, job, &next);
    } catch (const std::bad_alloc&) {
      undone = true;
    }
    size_t wake = 0;
    {
      const std::lock_guard<std::mutex> lock(jobs.mutex);
      --jobs.busy;
      try {
        for (Job& more : next) jobs.stack.push_back(std::move(more));
      } catch (const std::bad_alloc&) {
        undone = true;
      }
      // Short of memory, what is left stays as it is: the walk reads it
      // itself, by plainer means.
      if (undone) jobs.cancelled = true;
      if (jobs.cancelled || (jobs.stack.empty() && jobs.busy == 0)) {
        jobs.ready.notify_all();
      } else {
        wake = std::min<size_t>(next.size(), jobs.waiting);
      }
    }
    for (size_t i = 0; i < wake; ++i) jobs.ready.notify_one();
    if (program_thread) hang_up_check();
  }
}

struct JobsShare : HelperShare {
  Jobs* jobs = nullptr;
  static void run_share(HelperShare* share) {
    take_jobs(*static_cast<JobsShare*>(share)->jobs, false);  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
  }
};

// The workers stopping (the program ends) cut the work short.
struct StopWatch : HelperStopWatch {
  Jobs* jobs = nullptr;
  static void wake_jobs(HelperStopWatch* watch) {
    Jobs& jobs = *static_cast<StopWatch*>(watch)->jobs;  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
    const std::lock_guard<std::mutex> lock(jobs.mutex);
    jobs.cancelled = true;
    jobs.ready.notify_all();
  }
};

// Runs the jobs on the stack and all they lead to, on every worker and on
// this thread, until none is left.
void run_jobs(Jobs& jobs) {
  if (jobs.stack.empty()) return;
  std::vector<JobsShare> shares(helper_count());
  std::vector<HelperShare*> handed_out;
  for (JobsShare& share : shares) {
    share.run = JobsShare::run_share;
    share.jobs = &jobs;
    handed_out.push_back(&share);
  }
  StopWatch watch;
  watch.wake = StopWatch::wake_jobs;
  watch.jobs = &jobs;
  const bool watched = helpers_watch_stop(&watch);
  helpers_hand_out(handed_out.data(), handed_out.size());
  {
    const HelperMemoryScope memory_is_ours;
    take_jobs(jobs, true);
  }
  // Those no worker has begun are dropped; the others have ended with the jobs.
  helpers_take_back(handed_out.data(), handed_out.size(), false);
  if (watched) helpers_unwatch_stop(&watch);
}

std::atomic<uint64_t> g_serial{0};

}  // namespace

std::string_view ScannedDirectory::answer(size_t t) const {
  size_t at = sizeof(uint32_t);
  for (size_t i = 0; i < t; ++i) at += sizeof(uint32_t) + read_u32(block.get() + at);
  return {block.get() + at + sizeof(uint32_t), read_u32(block.get() + at)};
}

size_t ScannedDirectory::subdirectory_count() const {
  if (state != State::done) return 0;
  return read_u32(block.get() + read_u32(block.get()));
}

void ScannedDirectory::subdirectory_at(size_t i, ScannedSubdirectory* out) const {
  const char* table = block.get() + read_u32(block.get());
  const char* row = block.get() + read_u32(table + sizeof(uint32_t) * (i + 1));
  const uint32_t child = read_u32(row);
  out->refused = (static_cast<uint8_t>(row[sizeof(uint32_t)]) & refused_flag) != 0;
  out->dos_name = std::string_view(row + sizeof(uint32_t) + 1);
  out->host_name = std::string_view(out->dos_name.data() + out->dos_name.size() + 1);
  out->scanned = child == no_child ? nullptr : &children[child];
}

bool ScannedDirectory::subdirectory(std::string_view dos_name, ScannedSubdirectory* out) const {
  size_t low = 0;
  size_t high = subdirectory_count();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    subdirectory_at(middle, out);
    if (out->dos_name < dos_name) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == subdirectory_count()) return false;
  subdirectory_at(low, out);
  return out->dos_name == dos_name;
}

bool ScannedDirectory::subdirectory_named(std::string_view host_name, ScannedSubdirectory* out) const {
  for (size_t i = 0; i < subdirectory_count(); ++i) {
    subdirectory_at(i, out);
    if (out->host_name == host_name) return true;
  }
  return false;
}

bool ScannedDirectory::unchanged(const std::string& host_dir) const {
  struct stat info {};
  return settled && stat(host_dir.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode &&
         nanoseconds(info.st_mtim) == modified_ns && nanoseconds(info.st_ctim) == changed_ns;
}

int Scan::template_of(const FcbName& pattern, uint8_t mask) const {
  for (size_t t = 0; t < templates.size(); ++t) {
    if (templates[t] == ScanTemplate{pattern, mask}) return static_cast<int>(t);
  }
  return -1;
}

std::shared_ptr<Scan> dos_scan(const std::string& root, const DosListing& start, size_t dos_length, bool at_root,
                               const std::vector<ScanTemplate>& templates) {
  auto scan = std::make_shared<Scan>();
  scan->root = root;
  scan->start_dir = start.host_dir;
  scan->templates = templates;
  scan->serial = g_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  scan->start.dos_length = static_cast<uint8_t>(dos_length);
  Jobs jobs;
  jobs.scan = scan.get();
  jobs.work = scan_one;
  {
    const OpenDirectory directory(start.host_dir, O_PATH);
    build(*scan, start, directory.fd, dos_length, at_root, &scan->start, &jobs.stack);
  }
  run_jobs(jobs);
  return scan;
}

void dos_scan_check(Scan* scan) {
  ++scan->checked;
  Jobs jobs;
  jobs.scan = scan;
  jobs.work = check_one;
  jobs.stack.push_back(Job{&scan->start, scan->start_dir, scan->start.dos_length, false});
  run_jobs(jobs);
}
