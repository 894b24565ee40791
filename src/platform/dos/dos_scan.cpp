#include "platform/dos/dos_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <utility>

#include "platform/dos/dos_codes.h"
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

// Hidden, system and directory entries only when their bit is asked for.
bool mask_admits(uint8_t mask, uint8_t attributes) { return (static_cast<uint8_t>(~mask) & attributes & 0x16) == 0; }

bool hidden_by_name(std::string_view host_name) { return !host_name.empty() && host_name.front() == '.'; }

// The subdirectories of parent still to do, from its `next`th scanned child
// on: one job stands for all of them, so that a directory of 70,000
// subdirectories takes one place on the stack, not 70,000.
struct Job {
  ScannedDirectory* parent = nullptr;
  std::shared_ptr<const std::string> parent_dir;  // its host path
  uint32_t next = 0;
  uint32_t end = 0;
};

// One directory of a job, taken by a thread.
struct Taken {
  ScannedDirectory* node = nullptr;
  std::string host_dir;
  bool through_link = false;
  // Where the part below the scan's first directory begins in host_dir (0:
  // a link's target, reached from the top): the kernel looks up fewer
  // names from the first directory, held open, than from "/".
  size_t below_start = 0;

  // Where it is looked up from: the first directory (open as start_fd)
  // for one below it, else its whole path.
  int from(int start_fd) const { return below_start != 0 && start_fd >= 0 ? start_fd : AT_FDCWD; }
  const char* path(int start_fd) const { return host_dir.c_str() + (from(start_fd) == AT_FDCWD ? 0 : below_start); }
};

// The directories reached through a link or at the root of a mount, by
// their host identity: a link may lead where the scan has been, or round
// in a loop, and a bind mount shows a directory twice. Each is scanned
// once. A directory below them reached by plain names alone needs no such
// record: no two such paths lead to one directory unless a link or a
// mount lies on one of them, and a walk that has entered the directory
// there refuses the second way in at that link or mount.
class LinkedDirectories {
 public:
  // The directory first scanned as this one, or null (it is this one now).
  const ScannedDirectory* claim(dev_t device, const ScannedDirectory* node) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto [at, added] = claimed_.try_emplace({device, node->inode}, node);
    return added ? nullptr : at->second;
  }
  // After the scan, with no thread at work.
  bool empty() const { return claimed_.empty(); }
  bool contains(dev_t device, ino_t inode) const { return claimed_.contains({device, inode}); }

 private:
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, const ScannedDirectory*> claimed_;
};

// Memory of one thread, taken from the scan a piece at a time: the scan's
// directories are freed with it, all at once.
class ThreadMemory {
 public:
  explicit ThreadMemory(Scan* scan) : scan_(scan) {}
  void* take(size_t size, size_t align) {
    const auto address = reinterpret_cast<uintptr_t>(at_);
    size_t pad = (align - address % align) % align;
    if (at_ == nullptr || pad + size > static_cast<size_t>(end_ - at_)) {
      size_t got = 0;
      at_ = scan_->store.new_memory(size + align, &got);
      end_ = at_ + got;
      pad = (align - reinterpret_cast<uintptr_t>(at_) % align) % align;
    }
    void* taken = at_ + pad;
    at_ += pad + size;
    return taken;
  }

 private:
  Scan* scan_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// What one thread of the scan keeps from directory to directory: its
// memory, and the room each directory's work takes, so that a directory
// costs no allocation once the thread is under way.
struct ThreadScan {
  explicit ThreadScan(Scan* scan) : memory(scan) {}
  struct Child {
    uint32_t row;
    uint8_t dos_length;
  };
  ThreadMemory memory;
  DosListing listing;
  std::vector<DosEntry> entries;
  std::vector<DosEntry> directories;
  std::vector<uint32_t> given;
  std::vector<Child> children;
  std::string block;
};

struct Jobs;
using JobWork = void (*)(Jobs& jobs, ThreadScan& thread, Taken& taken, Job* next);

// The jobs of one thread: it takes its own last in, first out, and the
// others, when they have none, take its oldest (the biggest subtrees).
struct alignas(64) Lane {
  std::mutex mutex;
  std::deque<Job> jobs;
};

// What every thread of one scan (or one look at a scan again) shares.
struct Jobs {
  Scan* scan = nullptr;
  JobWork work = nullptr;
  LinkedDirectories linked;
  size_t most_at_once = 1;  // directories a thread takes from its own lane at once
  int start_fd = -1;        // the scan's first directory, open (O_PATH)

  std::vector<std::unique_ptr<Lane>> lanes;  // one per thread, the program's first
  // Directories not done yet, and those of them waiting in the lanes: the
  // work ends when none is left.
  std::atomic<size_t> pending{0};
  std::atomic<size_t> queued{0};
  std::atomic<bool> cancelled{false};  // out of memory, or the program ending: no more are begun
  // Threads that found no job wait here until one is queued or all is done.
  std::mutex idle_mutex;
  std::condition_variable idle;
  std::atomic<unsigned> sleeping{0};

  // Tells the waiting threads that something changed (under their lock,
  // so that none misses it).
  void wake(bool everyone) {
    if (sleeping.load() == 0) return;
    const std::lock_guard<std::mutex> lock(idle_mutex);
    if (everyone) {
      idle.notify_all();
    } else {
      idle.notify_one();
    }
  }
};

// Whether the user may search the subdirectory (whose entry in listing's
// directory, open as dir_fd where it is open, is host_name, or a link to
// target): one may read a directory one may not search.
bool searchable(const DosListing& listing, int dir_fd, const char* host_name, const std::string* target) {
  if (target != nullptr) return faccessat(AT_FDCWD, target->c_str(), X_OK, 0) == 0;
  if (dir_fd >= 0) return faccessat(dir_fd, host_name, X_OK, 0) == 0;
  return faccessat(AT_FDCWD, joined(listing.host_dir, host_name).c_str(), X_OK, 0) == 0;
}

// The answers of the templates' searches of listing, into block; the
// subdirectories they gave into *given. Below the walk's first directory
// (nested) a search for directories gives no files.
void add_answers(const Scan& scan, ThreadScan& thread, const DosListing& listing, int dir_fd, bool at_root,
                 bool nested) {
  std::string* block = &thread.block;
  std::vector<uint32_t>* given = &thread.given;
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
    // Below the first directory such a search gives directories alone: in
    // a directory of none, no name needs working out for it.
    if (nested && asks_directories && !listing.host.has_directories()) {
      thread.entries.clear();
    } else {
      listing.matching(search.pattern, &thread.entries);
    }
    for (const DosEntry& entry : thread.entries) {
      const bool directory = listing.is_directory(entry);
      // Entries the mask leaves out whatever else their attributes say
      // cost no look at them.
      if ((directory && !asks_directories) || (!directory && asks_directories && nested) ||
          (hidden_by_name(listing.host_name(entry)) && !asks_hidden)) {
        continue;
      }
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
// where it is open): its answers and subdirectories in the thread's
// memory, and the subdirectories to scan as its children.
void build(Scan& scan, ThreadScan& thread, const DosListing& listing, int dir_fd, bool at_root, bool nested,
           ScannedDirectory* node) {
  node->inode = listing.stamp.inode;
  node->device = scan.store.device_index(listing.stamp.device);
  std::string& block = thread.block;
  block.clear();
  append_u32(&block, 0);  // where the table begins
  append_u32(&block, 0);  // how many subdirectories are scanned
  thread.given.clear();
  add_answers(scan, thread, listing, dir_fd, at_root, nested);
  const std::vector<uint32_t>& given = thread.given;
  // Every subdirectory is in the table, so that a change into any other
  // name is known to fail without a read; those the searches gave are
  // scanned.
  listing.directories(&thread.directories);
  const std::vector<DosEntry>& all = thread.directories;
  const size_t table_at = block.size();
  put_u32(&block, 0, static_cast<uint32_t>(table_at));
  append_u32(&block, static_cast<uint32_t>(all.size()));
  block.resize(block.size() + sizeof(uint32_t) * all.size());
  std::vector<ThreadScan::Child>& children = thread.children;
  children.clear();
  for (size_t i = 0; i < all.size(); ++i) {
    const DosEntry& entry = all[i];
    const auto row = static_cast<uint32_t>(block.size());
    put_u32(&block, table_at + sizeof(uint32_t) * (i + 1), row);
    const std::string_view dos_name = dos_name_text(entry.name);
    const std::string* target = listing.host.link_target(entry.index);
    const char* host_name = listing.host_name(entry).data();
    const size_t child_length = node->dos_length + (node->dos_length == 0 ? 0 : 1) + dos_name.size();
    uint32_t child = no_child;
    uint8_t flags = 0;
    if (child_length <= dos_directory_limit && std::binary_search(given.begin(), given.end(), entry.index)) {
      if (searchable(listing, dir_fd, host_name, target)) {
        child = static_cast<uint32_t>(children.size());
        children.push_back(ThreadScan::Child{row, static_cast<uint8_t>(child_length)});
      } else {
        flags = refused_flag;
      }
    }
    append_u32(&block, child);
    block.push_back(static_cast<char>(flags));
    block.append(dos_name).push_back('\0');
    block.append(target != nullptr ? target->c_str() : host_name).push_back('\0');
  }
  put_u32(&block, sizeof(uint32_t), static_cast<uint32_t>(children.size()));
  char* kept = static_cast<char*>(thread.memory.take(block.size(), alignof(uint32_t)));
  std::copy(block.begin(), block.end(), kept);
  node->block = kept;
  if (!children.empty()) {
    void* room = thread.memory.take(sizeof(ScannedDirectory) * children.size(), alignof(ScannedDirectory));
    node->children = static_cast<ScannedDirectory*>(room);
    for (size_t i = 0; i < children.size(); ++i) {
      ScannedDirectory* child = new (&node->children[i]) ScannedDirectory;
      child->row = children[i].row;
      child->dos_length = children[i].dos_length;
    }
  }
  node->checked = scan.checked;
  node->state = ScannedDirectory::State::done;
}

// The children of node still to do, as one job.
Job children_job(ScannedDirectory* node, std::string host_dir) {
  const uint32_t count = node->child_count();
  if (count == 0) return Job{};
  return Job{node, std::make_shared<const std::string>(std::move(host_dir)), 0, count};
}

void scan_one(Jobs& jobs, ThreadScan& thread, Taken& taken, Job* next) {
  ScannedDirectory* node = taken.node;
  const OpenDirectory directory(taken.path(jobs.start_fd), O_RDONLY, taken.from(jobs.start_fd));
  DosListing& listing = thread.listing;
  listing.clear();
  if (directory.fd < 0 || !listing.read(jobs.scan->root, taken.host_dir, directory.fd)) {
    node->state = ScannedDirectory::State::unreadable;
    return;
  }
  // Reached through a link or a mount: maybe where the scan has been, or
  // will be.
  if (taken.through_link || listing.host.mount_root) {
    node->inode = listing.stamp.inode;
    node->device = jobs.scan->store.device_index(listing.stamp.device);
    if (const ScannedDirectory* first = jobs.linked.claim(listing.stamp.device, node)) {
      node->same_as = first;
      node->state = ScannedDirectory::State::seen_before;
      return;
    }
  }
  build(*jobs.scan, thread, listing, directory.fd, false, true, node);
  *next = children_job(node, std::move(taken.host_dir));
}

void check_one(Jobs& jobs, ThreadScan& /*memory*/, Taken& taken, Job* next) {
  ScannedDirectory* node = taken.node;
  if (node->state != ScannedDirectory::State::done) return;
  if (jobs.scan->unchanged(*node, taken.from(jobs.start_fd), taken.path(jobs.start_fd))) {
    node->checked = jobs.scan->checked;
  }
  *next = children_job(node, std::move(taken.host_dir));
}

// Where the directory taken lies on the host: its parent's path and its
// name there, or a link's whole target.
void place_taken(const std::string& start_dir, const std::string& parent_dir, const char* parent_block, Taken* taken) {
  const char* dos_name = parent_block + taken->node->row + sizeof(uint32_t) + 1;
  const std::string_view host_name(dos_name + std::strlen(dos_name) + 1);
  taken->through_link = host_name.front() == '/';
  taken->below_start = 0;
  if (taken->through_link) {
    taken->host_dir.assign(host_name);
  } else {
    taken->host_dir.assign(parent_dir);
    if (parent_dir != "/") taken->host_dir.push_back('/');
    taken->host_dir.append(host_name);
    taken->below_start = start_dir == "/" ? 1 : start_dir.size() + 1;
  }
}

// Takes some directories of a job into taken: from the newest job of the
// thread's own lane (up to most_at_once), or from the oldest of another's
// (half of what it has left, so that the two share it). False when the
// lane has none.
bool take_from(Jobs& jobs, Lane& lane, bool own, std::vector<Taken>* taken, size_t* count,
               std::shared_ptr<const std::string>* parent_dir, const char** parent_block) {
  const std::lock_guard<std::mutex> lock(lane.mutex);
  if (lane.jobs.empty()) return false;
  Job& job = own ? lane.jobs.back() : lane.jobs.front();
  const size_t left = job.end - job.next;
  *count = own ? std::min(left, jobs.most_at_once) : std::max<size_t>(1, left / 2);
  if (taken->size() < *count) taken->resize(*count);
  for (size_t i = 0; i < *count; ++i) (*taken)[i].node = &job.parent->children[job.next++];
  *parent_dir = job.parent_dir;
  *parent_block = job.parent->block;
  if (job.next == job.end) {
    if (own) {
      lane.jobs.pop_back();
    } else {
      lane.jobs.pop_front();
    }
  }
  jobs.queued.fetch_sub(*count);
  return true;
}

// Takes directories until none is left anywhere and no thread has one in
// hand (or the work is cancelled); on the program's thread a hang-up of
// the terminal is noticed between them.
void take_jobs_until_done(Jobs& jobs, size_t me, bool program_thread);

// Short of memory anywhere in a thread's work, the work stops for every
// thread: what is left stays unscanned, and the walk reads it itself, by
// plainer means.
void take_jobs(Jobs& jobs, size_t me, bool program_thread) {
  try {
    take_jobs_until_done(jobs, me, program_thread);
  } catch (const std::bad_alloc&) {
    jobs.cancelled.store(true);
  }
  jobs.wake(true);
}

void take_jobs_until_done(Jobs& jobs, size_t me, bool program_thread) {
  ThreadScan thread(jobs.scan);
  Lane& mine = *jobs.lanes[me];
  std::vector<Taken> taken;
  std::vector<Job> next;
  for (;;) {
    if (jobs.cancelled.load()) break;
    std::shared_ptr<const std::string> parent_dir;
    const char* parent_block = nullptr;
    size_t count = 0;
    bool got = take_from(jobs, mine, true, &taken, &count, &parent_dir, &parent_block);
    for (size_t k = 1; !got && k < jobs.lanes.size(); ++k) {
      got =
          take_from(jobs, *jobs.lanes[(me + k) % jobs.lanes.size()], false, &taken, &count, &parent_dir, &parent_block);
    }
    if (!got) {
      if (jobs.pending.load() == 0) break;
      std::unique_lock<std::mutex> lock(jobs.idle_mutex);
      jobs.sleeping.fetch_add(1);
      jobs.idle.wait(lock, [&] { return jobs.queued.load() > 0 || jobs.pending.load() == 0 || jobs.cancelled.load(); });
      jobs.sleeping.fetch_sub(1);
      continue;
    }
    next.clear();
    bool undone = false;
    try {
      for (size_t i = 0; i < count; ++i) {
        place_taken(jobs.scan->start_dir, *parent_dir, parent_block, &taken[i]);
        Job more;
        jobs.work(jobs, thread, taken[i], &more);
        if (more.parent != nullptr) next.push_back(std::move(more));
      }
    } catch (const std::bad_alloc&) {
      undone = true;
    }
    parent_dir.reset();
    // Counted before any other thread can take them, so that the count
    // never reaches nothing while they wait.
    size_t added = 0;
    for (const Job& more : next) added += more.end;
    jobs.pending.fetch_add(added);
    try {
      const std::lock_guard<std::mutex> lock(mine.mutex);
      for (Job& more : next) {
        jobs.queued.fetch_add(more.end);
        mine.jobs.push_back(std::move(more));
      }
    } catch (const std::bad_alloc&) {
      undone = true;
    }
    // Short of memory, what is left stays as it is: the walk reads it
    // itself, by plainer means.
    if (undone) jobs.cancelled.store(true);
    const bool all_done = jobs.pending.fetch_sub(count) == count;
    if (all_done || undone) {
      jobs.wake(true);
    } else if (added > 0) {
      jobs.wake(added > 1);
    }
    if (program_thread) hang_up_check();
  }
}

struct JobsShare : HelperShare {
  Jobs* jobs = nullptr;
  size_t lane = 0;
  static void run_share(HelperShare* share) {
    auto* mine = static_cast<JobsShare*>(share);  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
    take_jobs(*mine->jobs, mine->lane, false);
  }
};

// The workers stopping (the program ends) cut the work short.
struct StopWatch : HelperStopWatch {
  Jobs* jobs = nullptr;
  static void wake_jobs(HelperStopWatch* watch) {
    Jobs& jobs = *static_cast<StopWatch*>(watch)->jobs;  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
    jobs.cancelled.store(true);
    const std::lock_guard<std::mutex> lock(jobs.idle_mutex);
    jobs.idle.notify_all();
  }
};

// Does the job first and all it leads to, on every worker and on this
// thread, until nothing is left.
void run_jobs(Jobs& jobs, Job first) {
  if (first.parent == nullptr) return;
  std::vector<JobsShare> shares(helper_count());
  for (size_t i = 0; i <= shares.size(); ++i) jobs.lanes.push_back(std::make_unique<Lane>());
  jobs.pending.store(first.end);
  jobs.queued.store(first.end);
  jobs.lanes[0]->jobs.push_back(std::move(first));
  std::vector<HelperShare*> handed_out;
  for (size_t i = 0; i < shares.size(); ++i) {
    shares[i].run = JobsShare::run_share;
    shares[i].jobs = &jobs;
    shares[i].lane = i + 1;
    handed_out.push_back(&shares[i]);
  }
  StopWatch watch;
  watch.wake = StopWatch::wake_jobs;
  watch.jobs = &jobs;
  const bool watched = helpers_watch_stop(&watch);
  helpers_hand_out(handed_out.data(), handed_out.size());
  {
    const HelperMemoryScope memory_is_ours;
    take_jobs(jobs, 0, true);
  }
  // Those no worker has begun are dropped; the others end as the work does.
  helpers_take_back(handed_out.data(), handed_out.size(), false);
  if (watched) helpers_unwatch_stop(&watch);
}

// Marks every directory below node (and node) that a link or a mount may
// show twice: those of the identities the scan claimed.
void mark_twins(const Scan& scan, const LinkedDirectories& linked, ScannedDirectory* node) {
  if (node->state != ScannedDirectory::State::done) return;
  if (linked.contains(scan.device_of(*node), node->inode)) node->twin = true;
  for (uint32_t i = 0; i < node->child_count(); ++i) mark_twins(scan, linked, &node->children[i]);
}

std::atomic<uint64_t> g_serial{0};

}  // namespace

std::string_view ScannedDirectory::answer(size_t t) const {
  size_t at = 2 * sizeof(uint32_t);
  for (size_t i = 0; i < t; ++i) at += sizeof(uint32_t) + read_u32(block + at);
  return {block + at + sizeof(uint32_t), read_u32(block + at)};
}

uint32_t ScannedDirectory::child_count() const { return state == State::done ? read_u32(block + sizeof(uint32_t)) : 0; }

size_t ScannedDirectory::subdirectory_count() const {
  if (state != State::done) return 0;
  return read_u32(block + read_u32(block));
}

void ScannedDirectory::subdirectory_at(size_t i, ScannedSubdirectory* out) const {
  const char* table = block + read_u32(block);
  const char* at = block + read_u32(table + sizeof(uint32_t) * (i + 1));
  const uint32_t child = read_u32(at);
  out->refused = (static_cast<uint8_t>(at[sizeof(uint32_t)]) & refused_flag) != 0;
  out->dos_name = std::string_view(at + sizeof(uint32_t) + 1);
  out->host_name = std::string_view(out->dos_name.data() + out->dos_name.size() + 1);
  out->scanned = child == no_child ? nullptr : &children[child];
}

namespace {

// The NUL-ended name at `name` against wanted, in byte order: below 0,
// 0 or above 0.
int compare_name(const char* name, std::string_view wanted) {
  for (size_t i = 0; i < wanted.size(); ++i) {
    const auto a = static_cast<unsigned char>(name[i]);
    const auto b = static_cast<unsigned char>(wanted[i]);
    if (a != b) return a < b ? -1 : 1;  // a NUL is below any byte of a name
  }
  return name[wanted.size()] == '\0' ? 0 : 1;
}

}  // namespace

bool ScannedDirectory::subdirectory(std::string_view dos_name, ScannedSubdirectory* out) const {
  const size_t count = subdirectory_count();
  const char* table = block + read_u32(block);
  // The DOS name of row i, after its child's index and its flags.
  const auto name_at = [&](size_t i) {
    return block + read_u32(table + sizeof(uint32_t) * (i + 1)) + sizeof(uint32_t) + 1;
  };
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int order = compare_name(name_at(middle), dos_name);
    if (order == 0) {
      subdirectory_at(middle, out);
      return true;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

bool ScannedDirectory::subdirectory_named(std::string_view host_name, ScannedSubdirectory* out) const {
  for (size_t i = 0; i < subdirectory_count(); ++i) {
    subdirectory_at(i, out);
    if (out->host_name == host_name) return true;
  }
  return false;
}

int Scan::template_of(const FcbName& pattern, uint8_t mask) const {
  for (size_t t = 0; t < templates.size(); ++t) {
    if (templates[t] == ScanTemplate{pattern, mask}) return static_cast<int>(t);
  }
  return -1;
}

// Its change time cannot be set back: older than the scan's beginning (by
// the moments in which a change may go unseen), the directory has not
// changed since the scan read it.
bool Scan::unchanged(const ScannedDirectory& scanned, int dir_fd, const char* path) const {
  struct stat info {};
  return fstatat(dir_fd, path, &info, 0) == 0 && info.st_ino == scanned.inode && info.st_dev == device_of(scanned) &&
         std::max(nanoseconds_of(info.st_ctim), nanoseconds_of(info.st_mtim)) < began_ns - unseen_change_window_ns();
}

uint16_t ScanStore::device_index(dev_t device) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i] == device) return static_cast<uint16_t>(i);
  }
  devices_.push_back(device);
  return static_cast<uint16_t>(devices_.size() - 1);
}

char* ScanStore::new_memory(size_t at_least, size_t* size) {
  constexpr size_t piece = 64 << 10;
  *size = std::max(piece, at_least);
  auto memory = std::make_unique<char[]>(*size);
  char* taken = memory.get();
  const std::lock_guard<std::mutex> lock(mutex_);
  memory_.push_back(std::move(memory));
  return taken;
}

std::shared_ptr<Scan> dos_scan(const std::string& root, const DosListing& start, size_t dos_length, bool at_root,
                               const std::vector<ScanTemplate>& templates) {
  auto scan = std::make_shared<Scan>();
  scan->root = root;
  scan->start_dir = start.host_dir;
  scan->templates = templates;
  scan->serial = g_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  scan->began_ns = nanoseconds_of(now);
  scan->start.dos_length = static_cast<uint8_t>(dos_length);
  Jobs jobs;
  jobs.scan = scan.get();
  jobs.work = scan_one;
  // A directory's read is long beside the lock: a few at a time.
  jobs.most_at_once = 4;
  {
    ThreadScan thread(scan.get());
    const OpenDirectory directory(start.host_dir.c_str(), O_PATH);
    build(*scan, thread, start, directory.fd, at_root, false, &scan->start);
  }
  const OpenDirectory start_dir(start.host_dir.c_str(), O_PATH);
  jobs.start_fd = start_dir.fd;
  run_jobs(jobs, children_job(&scan->start, start.host_dir));
  if (!jobs.linked.empty()) mark_twins(*scan, jobs.linked, &scan->start);
  return scan;
}

void dos_scan_check(Scan* scan) {
  ++scan->checked;
  Jobs jobs;
  jobs.scan = scan;
  jobs.work = check_one;
  // A look is short beside the lock: many at a time.
  jobs.most_at_once = 64;
  if (scan->unchanged(scan->start, AT_FDCWD, scan->start_dir.c_str())) scan->start.checked = scan->checked;
  const OpenDirectory start_dir(scan->start_dir.c_str(), O_PATH);
  jobs.start_fd = start_dir.fd;
  run_jobs(jobs, children_job(&scan->start, scan->start_dir));
}
