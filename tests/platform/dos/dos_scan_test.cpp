// A drive search's walk as a whole, answered from the parallel scan made
// when it begins: through the DOS calls only, on trees of thousands of
// directories that the workers share, with links, loops, aliases and
// Shift-JIS names. The walk finds the same on one processor and on many,
// when the scan is cut short (memory that runs out on a worker or on the
// program's thread, the workers stopped), and when the tree changes
// between the count and the collecting walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/directory_reads.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_helpers.h"
#include "platform/dos/failing_memory.h"
#include "support/fresh_process.h"
#include "support/temp_drives.h"

namespace {

// The shape of a tree of classes of pupils.
struct Shape {
  int classes;
  int pupils;  // in each class
  bool links;  // links among the directories: one to a sibling, one ahead of its target, a loop
};

constexpr Shape school{.classes = 40, .pupils = 50, .links = true};
constexpr Shape school_without_links{.classes = 40, .pupils = 50, .links = false};
constexpr Shape small_school{.classes = 3, .pupils = 4, .links = false};

// Names of every kind a walk meets: 8.3 names, long names under aliases,
// lower case, Japanese in UTF-8 (Shift-JIS for DOS).
std::string class_name(int c) {
  if (c % 5 == 0) return "class room " + std::to_string(c);
  if (c % 7 == 3) return "組" + std::to_string(c);
  char name[16];
  std::snprintf(name, sizeof name, "C%03d", c);
  return name;
}

std::string pupil_name(int p) {
  switch (p % 4) {
    case 0:
      return "pupil with a long name " + std::to_string(p);
    case 1:
      return "P" + std::to_string(p);
    case 2:
      return "生徒" + std::to_string(p);
    default:
      return "ab" + std::to_string(p);
  }
}

void make_tree(TempDrives& drives, const Shape& shape) {
  for (int c = 0; c < shape.classes; ++c) {
    const std::string room = "A/" + class_name(c);
    drives.file(room + "/CLASS.LG");
    for (int p = 0; p < shape.pupils; ++p) {
      const std::string pupil = room + "/" + pupil_name(p);
      drives.file(pupil + "/KAME.LG");
      drives.file(pupil + "/work of pupil " + std::to_string(p) + ".lg");
      drives.file(pupil + "/NOTES.TXT");
      if (p % 10 == 3) {
        drives.file(pupil + "/ro.lg");
        drives.chmod(pupil + "/ro.lg", 0444);
      }
    }
  }
  drives.file("A/TOP.LG");
  drives.file("A/long top name.lg");
  // 表 ends on the byte of a backslash in Shift-JIS.
  drives.file("A/表示/図形/KAME.LG");
  drives.file("A/\x83\x65\x83\x58\x83\x67/\x82\xa9\x82\xdf.lg");  // raw Shift-JIS
  drives.file("A/ｶﾒ/F.LG");
  drives.file("A/.hidden/INNER.LG");
  drives.file("A/DIR.EXT/INNER.LG");
  // 9 levels of 7 bytes: the last lies past 63 bytes of DOS path.
  std::string deep = "A/DEEP";
  for (int level = 0; level < 9; ++level) deep += "/LEVEL_" + std::to_string(level);
  drives.file(deep + "/F.LG");
  if (shape.links) {
    drives.link("A/LINKS/SIDE", "../" + class_name(1) + "/" + pupil_name(1));
    drives.link("A/LINKS/FILE.LG", "../TOP.LG");
    drives.link("A/LINKS/BROKEN", "NOWHERE");
    drives.link("A/LINKS/OUT", "../../..");
    drives.link("A/AHEAD", "ZZ/TARGET");  // walked before its target
    drives.file("A/ZZ/TARGET/F.LG");
    drives.file("A/ZZ/TARGET/BELOW/G.LG");
    drives.file("A/LOOP/P/F.LG");
    drives.file("A/LOOP/R/G.LG");
    drives.link("A/LOOP/P/TO_R", "../R");
    drives.link("A/LOOP/R/TO_P", "../P");
    drives.link("A/LOOP/R/UP", "..");
    drives.link("A/LOOP/R/ROOT", "../..");
  }
}

// The directories a tree of that shape has for a walk to enter, at least.
int least_directories(const Shape& shape) { return shape.classes * (shape.pupils + 1); }

// Set while the walk's first search for directories runs: the scan is made
// there.
std::atomic<bool> g_in_first_directory_search{false};

// The walk of a drive search, as its count and its collecting pass make
// it: in each directory a search for its *.LG files, then one for its
// subdirectories, into each by name and back by "..". A line for each
// directory entered ("DIR\") and each file found ("DIR\NAME:attribute").
void walk_from_here(const std::string& dir, std::string* out) {
  DosFindRecord file;
  for (int r = dos_find_first("*.lg", 0x21, &file); r == 0; r = dos_find_next(&file)) {
    char attribute[8];
    std::snprintf(attribute, sizeof attribute, ":%02X\n", file.attribute);
    out->append(dir).append("\\").append(file.name).append(attribute);
  }
  DosFindRecord subdirectory;
  const bool first = dir.empty();
  if (first) g_in_first_directory_search = true;
  int r = dos_find_first("*", dos_attr::directory, &subdirectory);
  if (first) g_in_first_directory_search = false;
  for (; r == 0; r = dos_find_next(&subdirectory)) {
    if (subdirectory.attribute != dos_attr::directory || subdirectory.name[0] == '.') continue;
    if (dos_change_directory(subdirectory.name) != 0) continue;
    const std::string below = dir + "\\" + subdirectory.name;
    out->append(below).append("\\\n");
    walk_from_here(below, out);
  }
  dos_change_directory("..");
}

std::string walk_drive() {
  EXPECT_EQ(dos_change_directory("A:\\"), 0);
  std::string out;
  walk_from_here("", &out);
  return out;
}

size_t lines_of(const std::string& text) {
  size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// Two walks are the same, or the first line where they part.
::testing::AssertionResult same_walks(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::istringstream got_lines(got);
  std::istringstream expected_lines(expected);
  std::string a;
  std::string b;
  for (size_t line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(got_lines, a));
    const bool more_b = static_cast<bool>(std::getline(expected_lines, b));
    if (!more_a && !more_b) return ::testing::AssertionFailure() << "the walks differ in their last byte";
    if (more_a != more_b || a != b) {
      return ::testing::AssertionFailure()
             << "line " << line << " of " << lines_of(got) << " is \"" << (more_a ? a : "<none>") << "\" where "
             << lines_of(expected) << " lines have \"" << (more_b ? b : "<none>") << "\"";
    }
  }
}

// A drive search's two walks in one round: the count and the collecting
// pass, each a walk.
std::string count_and_collect() {
  std::string count = walk_drive();
  const std::string collect = walk_drive();
  EXPECT_TRUE(same_walks(collect, count)) << "the collecting walk";
  return count;
}

// Drive A a tree of that shape, settled (its times no longer recent).
void start_on(TempDrives& drives, const Shape& shape) {
  make_tree(drives, shape);
  drives.age();
  drives.map('A', "A");
  drives.start("A");
}

TEST(DosScanWalk, OneProcessorAndManyWalkTheSame) {
  if (processors_here() < 2) GTEST_SKIP() << "one processor: nothing to compare";
  const std::string alone = in_fresh_process(1, [] {
    TempDrives drives;
    start_on(drives, school);
    EXPECT_EQ(helper_count(), 0u);
    return count_and_collect();
  });
  TempDrives drives;
  start_on(drives, school);
  ASSERT_GT(helper_count(), 0u);
  const uint64_t reads = test_platform::directory_reads();
  const uint64_t reads_here = test_platform::directory_reads_here();
  const std::string shared = count_and_collect();
  EXPECT_LT(test_platform::directory_reads_here() - reads_here, test_platform::directory_reads() - reads)
      << "the workers read no directory";
  EXPECT_GT(lines_of(shared), static_cast<size_t>(least_directories(school)));
  EXPECT_TRUE(same_walks(shared, alone));
}

// What a walk would find with no fault, in a round of its own.
std::string walk_in_a_new_round() {
  dos_attributes_expire();
  return walk_drive();
}

// Memory that runs out on a worker, at any of its allocations, cuts the
// scan short: what it did not finish the walk reads itself.
TEST(DosScanWalk, OutOfMemoryOnAWorkerLeavesTheWalkAsItWas) {
  TempDrives drives;
  start_on(drives, school_without_links);
  if (helper_count() == 0) GTEST_SKIP() << "one processor: no workers";
  const std::string expected = walk_in_a_new_round();
  int failed = 0;
  for (const uint64_t nth : {1, 2, 3, 5, 8, 13, 21, 50, 120, 400, 1000, 3000}) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " on the workers");
    dos_attributes_expire();
    const uint64_t failures = test_platform::failed_allocations();
    test_platform::fail_worker_allocation(nth);
    const std::string cut = walk_drive();
    test_platform::fail_worker_allocation(0);
    failed += test_platform::failed_allocations() > failures ? 1 : 0;
    EXPECT_TRUE(same_walks(cut, expected));
    EXPECT_TRUE(same_walks(walk_drive(), expected)) << "the collecting walk";
  }
  EXPECT_GT(failed, 0) << "no worker ran out of memory";
}

// The reads of a walk's scan on the program's thread, told apart from the
// walk's own: those made within the walk's first search for directories,
// of any directory but that first one.
struct ScanReads {
  std::string first_dir;
  int counted = 0;
  int outside = 0;        // the walk's own, after its first search for directories
  int after_failure = 0;  // the scan's reads once memory ran out
  uint64_t failures_before = 0;

  // Called from inside the scan: it takes no memory of its own, which
  // would be the scan's to run out of.
  void counted_read(int dir_fd) {
    char path[4096];
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
    const ssize_t length = readlink(link, path, sizeof path);
    if (length > 0 && std::string_view(path, static_cast<size_t>(length)) == first_dir) return;
    if (!g_in_first_directory_search) {
      ++outside;
      return;
    }
    if (test_platform::failed_allocations() > failures_before) ++after_failure;
    ++counted;
  }
};

ScanReads* g_scan_reads = nullptr;

void count_scan_read(int dir_fd) { g_scan_reads->counted_read(dir_fd); }

// On one processor the scan is the program's thread's own, inside a
// HelperMemoryScope, in one order: memory that runs out at each of its
// allocations in turn cuts it short at every point it can be cut, and it
// reads no directory after. The walk is the same each time: what the scan
// left, it reads itself (or takes from the listings it keeps); and the
// collecting walk after it too.
std::string cut_at_every_allocation(TempDrives& drives) {
  EXPECT_EQ(helper_count(), 0u);
  ScanReads reads;
  reads.first_dir = drives.host("A");
  g_scan_reads = &reads;
  test_platform::set_listing_end_hook(count_scan_read);
  test_platform::count_platform_allocations_here(0);
  const std::string expected = walk_in_a_new_round();
  const uint64_t allocations = test_platform::platform_allocations_here();
  const int walk_read = reads.outside;
  EXPECT_GT(allocations, 0u);
  for (uint64_t cut = 1; cut <= allocations; ++cut) {
    SCOPED_TRACE("memory out at allocation " + std::to_string(cut) + " of " + std::to_string(allocations));
    reads.counted = 0;
    reads.outside = 0;
    reads.after_failure = 0;
    const uint64_t failures = test_platform::failed_allocations();
    reads.failures_before = failures;
    test_platform::count_platform_allocations_here(cut);
    const std::string got = walk_in_a_new_round();
    test_platform::count_platform_allocations_here(0);
    EXPECT_EQ(test_platform::failed_allocations(), failures + 1) << "memory did not run out";
    EXPECT_EQ(reads.after_failure, 0) << "the scan went on after memory ran out";
    EXPECT_TRUE(same_walks(got, expected));
    if (cut == 1) {
      EXPECT_GT(reads.outside, walk_read) << "the walk did not read what the scan left";
    }
    EXPECT_TRUE(same_walks(walk_drive(), expected)) << "the collecting walk";
  }
  test_platform::set_listing_end_hook(nullptr);
  g_scan_reads = nullptr;
  return {};
}

TEST(DosScanWalk, AScanCutShortAtAnyPointLeavesTheWalkAsItWas) {
  in_fresh_process(1, [] {
    TempDrives drives;
    start_on(drives, small_school);
    return cut_at_every_allocation(drives);
  });
}

// A scan cut short before it reached a link (or before it reached the
// link's target) leaves the walk to enter the target once: from the scan
// or by its own read, and never again through the link. A directory the
// walk enters from the scan is told entered by the walk's serial; once the
// walk reads one itself, every directory is told by its identity.
TEST(DosScanWalk, AScanCutShortAtAnyPointOfLinksLeavesTheWalkAsItWas) {
  in_fresh_process(1, [] {
    TempDrives drives;
    start_on(drives, Shape{.classes = 2, .pupils = 2, .links = true});
    return cut_at_every_allocation(drives);
  });
}

// The same at its smallest: AAA\TARGET and ZZZ, a link to it, whatever the
// scan had read when memory ran out. The walk enters AAA\TARGET once.
TEST(DosScanWalk, ALinkTheScanDidNotReachIsNoSecondWayIntoADirectoryEntered) {
  in_fresh_process(1, [] {
    TempDrives drives;
    drives.file("A/AAA/TARGET/F.LG");
    drives.link("A/ZZZ", "AAA/TARGET");
    drives.age();
    drives.map('A', "A");
    drives.start("A");
    EXPECT_EQ(walk_in_a_new_round(), "\\AAA\\\n\\AAA\\TARGET\\\n\\AAA\\TARGET\\F.LG:20\n");
    return cut_at_every_allocation(drives);
  });
}

// A bind mount shows a directory twice: the walk enters it at the first
// way its order meets, whether the mount or the directory's own name comes
// first. In a process of its own, with a mount namespace of its own so
// that the mounts go with it; what each row walked, a line of its own.
std::string walks_with_a_bind_mount() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "no mount namespace";
  }
  std::string walks;
  for (const char* mount_point : {"A/SHOW", "A/AAA"}) {
    TempDrives drives;
    drives.file("A/DATA/F.LG");
    drives.file("A/DATA/SUB/G.LG");
    drives.dir(mount_point);
    if (::mount(drives.host("A/DATA").c_str(), drives.host(mount_point).c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return "no mount namespace";
    }
    drives.age();
    drives.map('A', "A");
    drives.start("A");
    walks += count_and_collect() + "--\n";
    ::umount2(drives.host(mount_point).c_str(), MNT_DETACH);
  }
  return walks;
}

constexpr char BIND_MOUNT_WALKS[] =
    // Mounted at SHOW, after DATA.
    "\\DATA\\\n\\DATA\\F.LG:20\n\\DATA\\SUB\\\n\\DATA\\SUB\\G.LG:20\n--\n"
    // Mounted at AAA, before DATA.
    "\\AAA\\\n\\AAA\\F.LG:20\n\\AAA\\SUB\\\n\\AAA\\SUB\\G.LG:20\n--\n";

TEST(DosScanWalk, ABindMountIsWalkedOnceOnOneProcessor) {
  const std::string walks = in_fresh_process(1, walks_with_a_bind_mount);
  if (walks == "no mount namespace") GTEST_SKIP() << "bind mounts need a mount namespace of the test's own";
  EXPECT_TRUE(same_walks(walks, BIND_MOUNT_WALKS));
}

TEST(DosScanWalk, ABindMountIsWalkedOnceOnEveryProcessor) {
  const std::string walks = in_fresh_process(0, walks_with_a_bind_mount);
  if (walks == "no mount namespace") GTEST_SKIP() << "bind mounts need a mount namespace of the test's own";
  EXPECT_TRUE(same_walks(walks, BIND_MOUNT_WALKS));
}

// Holds every thread that ends a listing of the scan, once `from` listings
// are read, until the workers' stop has begun: the stop then comes while
// the scan is in the middle of the tree.
class ScanGate {
 public:
  explicit ScanGate(int from) : from_(from) {
    g_gate = this;
    watch_.gate = this;
    EXPECT_TRUE(helpers_watch_stop(&watch_));
    test_platform::set_listing_end_hook(hold);
  }
  ~ScanGate() {
    test_platform::set_listing_end_hook(nullptr);
    helpers_unwatch_stop(&watch_);
    g_gate = nullptr;
  }
  ScanGate(const ScanGate&) = delete;
  ScanGate& operator=(const ScanGate&) = delete;

  // Returns once a thread is held; false when none came.
  bool wait_for_one_held() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_ > 0; });
  }
  int held_in_all() const { return held_in_all_; }
  // Listings the walk read itself, after its first search for directories.
  int read_by_the_walk() const { return read_by_the_walk_; }

 private:
  struct Watch : HelperStopWatch {
    ScanGate* gate = nullptr;
    Watch() { wake = open; }
    static void open(HelperStopWatch* watch) {
      ScanGate& gate = *static_cast<Watch*>(watch)->gate;  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
      const std::lock_guard<std::mutex> lock(gate.mutex_);
      gate.stopping_ = true;
      gate.changed_.notify_all();
    }
  };

  static void hold(int /*dir_fd*/) {
    ScanGate& gate = *g_gate;
    std::unique_lock<std::mutex> lock(gate.mutex_);
    if (!g_in_first_directory_search) {
      ++gate.read_by_the_walk_;
      return;
    }
    if (++gate.read_ < gate.from_ || gate.stopping_) return;
    ++gate.held_;
    ++gate.held_in_all_;
    gate.changed_.notify_all();
    gate.changed_.wait(lock, [&] { return gate.stopping_; });
    --gate.held_;
  }

  static ScanGate* g_gate;
  const int from_;
  Watch watch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int read_ = 0;
  int held_ = 0;
  int held_in_all_ = 0;
  int read_by_the_walk_ = 0;
  bool stopping_ = false;
};

ScanGate* ScanGate::g_gate = nullptr;

// The workers stopped while they scan, from a thread of the test's own
// (the pool takes a stop from any thread but a worker; the program's own
// thread stops them so on its way out, between two directories of the
// scan): the workers end with the directory in hand and are joined, the
// program's thread goes on alone, and the walk reads what the scan left.
TEST(DosScanWalk, WorkersStoppedInTheMiddleOfAScanLeaveTheWalkAsItWas) {
  if (processors_here() < 2) GTEST_SKIP() << "one processor: no workers to stop";
  in_fresh_process(0, [] {
    TempDrives drives;
    start_on(drives, school_without_links);
    EXPECT_GT(helper_count(), 0u);
    const std::string expected = walk_in_a_new_round();
    dos_attributes_expire();
    std::string got;
    {
      ScanGate gate(least_directories(school_without_links) / 10);
      std::thread stopper([&] {
        EXPECT_TRUE(gate.wait_for_one_held()) << "the scan read too little to be stopped in the middle";
        stop_dos_workers();
      });
      got = walk_drive();
      stopper.join();
      EXPECT_GT(gate.held_in_all(), 0);
      EXPECT_GT(gate.read_by_the_walk(), 0) << "the walk read nothing the scan left";
    }
    EXPECT_EQ(helper_count(), 0u);
    EXPECT_TRUE(same_walks(got, expected));
    EXPECT_TRUE(same_walks(walk_drive(), expected)) << "the collecting walk";
    return std::string();
  });
}

enum class Change { add_file, remove_file, rename_file, add_directory, remove_directory, add_link };

// What a row finds in its directory before the count: the file or
// directory it removes or renames.
void prepare(TempDrives& drives, const std::string& where, Change change) {
  if (change == Change::remove_file || change == Change::rename_file) drives.file(where + "/GONE.LG");
  if (change == Change::remove_directory) drives.file(where + "/GONEDIR/F.LG");
}

void make_change(TempDrives& drives, const std::string& where, Change change, const std::string& linked_dir) {
  switch (change) {
    case Change::add_file:
      drives.file(where + "/NEW.LG");
      break;
    case Change::remove_file:
      EXPECT_EQ(::unlink(drives.host(where + "/GONE.LG").c_str()), 0);
      break;
    case Change::rename_file:
      EXPECT_EQ(::rename(drives.host(where + "/GONE.LG").c_str(), drives.host(where + "/MOVED.LG").c_str()), 0);
      break;
    case Change::add_directory:
      drives.file(where + "/NEWDIR/F.LG");
      break;
    case Change::remove_directory:
      EXPECT_EQ(::unlink(drives.host(where + "/GONEDIR/F.LG").c_str()), 0);
      EXPECT_EQ(::rmdir(drives.host(where + "/GONEDIR").c_str()), 0);
      break;
    case Change::add_link:
      drives.link(where + "/NEWLINK", drives.host(linked_dir));
      break;
  }
}

// Puts the tree back as it was before the row.
void undo_change(TempDrives& drives, const std::string& where) {
  for (const char* name :
       {"NEW.LG", "GONE.LG", "MOVED.LG", "NEWDIR/F.LG", "NEWDIR", "GONEDIR/F.LG", "GONEDIR", "NEWLINK"}) {
    ::remove(drives.host(where + "/" + name).c_str());
  }
}

// The directories the rows change: the walk's first, one deep in the
// tree, one the walk reaches through a link (AHEAD, walked before it).
const std::string first_dir = "A";
const std::string deep_dir = "A/" + class_name(3) + "/" + pupil_name(2);
const std::string behind_a_link = "A/ZZ/TARGET";
// A directory the scan finds by its name, and the walk enters before any
// link a row adds to it.
const std::string found_by_name = "A/" + class_name(4) + "/" + pupil_name(5);

struct ChangeRow {
  const char* what;
  Change change;
  const std::string& where;
  bool settled;         // the tree's times old at the count
  bool times_set_back;  // the directory's times put back after the change
};

// Each row in turn, on one tree of thousands of directories: a count walk
// (the scan), the change, the collecting walk of the same round; it finds
// what a walk of a new round finds.
void change_between_count_and_collect(const std::vector<ChangeRow>& rows) {
  TempDrives drives;
  make_tree(drives, Shape{.classes = 20, .pupils = 50, .links = true});
  drives.map('A', "A");
  drives.start("A");
  if (helper_count() == 0) GTEST_SKIP() << "one processor: no workers share the scan";
  for (const ChangeRow& row : rows) {
    SCOPED_TRACE(row.what);
    prepare(drives, row.where, row.change);
    if (row.settled) drives.age();
    dos_attributes_expire();
    const std::string count = walk_drive();
    struct stat before {};
    ASSERT_EQ(::stat(drives.host(row.where).c_str(), &before), 0);
    make_change(drives, row.where, row.change, found_by_name);
    if (row.times_set_back) {
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, drives.host(row.where).c_str(), times, 0), 0);
    }
    const std::string collect = walk_drive();
    const std::string now = walk_in_a_new_round();
    // A link to a directory entered already adds nothing to a walk.
    EXPECT_EQ(now == count, row.change == Change::add_link) << "what the change did to a walk";
    EXPECT_TRUE(same_walks(collect, now));
    undo_change(drives, row.where);
  }
}

// A change between a drive search's count and its collecting walk, in the
// same round, is in the collecting walk: never what the count's scan found
// instead. However recent the directory's times were at the scan, and
// when they were put back as they were before the change (a restore, an
// unpacked archive): the change time still tells.
TEST(DosScanWalk, AChangeBetweenTheCountAndTheCollectingWalkIsInTheCollectingWalk) {
  change_between_count_and_collect({
      {"a file added to a tree just made", Change::add_file, deep_dir, false, false},
      {"a file added", Change::add_file, deep_dir, true, false},
      {"a file added, the times set back", Change::add_file, deep_dir, true, true},
      {"a file added in the first directory, the times set back", Change::add_file, first_dir, true, true},
      {"a file added behind a link, the times set back", Change::add_file, behind_a_link, true, true},
      {"a file removed", Change::remove_file, deep_dir, true, false},
      {"a file removed, the times set back", Change::remove_file, deep_dir, true, true},
      {"a file removed in the first directory", Change::remove_file, first_dir, true, false},
      {"a file renamed, the times set back", Change::rename_file, deep_dir, true, true},
      {"a directory added", Change::add_directory, deep_dir, true, false},
      {"a directory added in the first directory, the times set back", Change::add_directory, first_dir, true, true},
      {"a directory removed, the times set back", Change::remove_directory, deep_dir, true, true},
      {"a directory removed behind a link", Change::remove_directory, behind_a_link, true, false},
  });
}

// Fault: a link added between the count and the collecting walk, to a
// directory the count's scan found by its name, is a second way into that
// directory for the collecting walk: it enters the directory from the scan
// (by its name), then again through the new link, which it reads itself,
// and lists its files twice ("\NEWLINK\" and its files after the
// directory itself). The scan found no link to it, so marked it no twin,
// and the walk tells it entered by its serial alone.
TEST(DosScanWalk, ALinkAddedBetweenTheCountAndTheCollectingWalkIsNoSecondWayIn) {
  change_between_count_and_collect({
      {"a link added in the first directory", Change::add_link, first_dir, true, false},
      {"a link added deep, the times set back", Change::add_link, deep_dir, true, true},
  });
}

}  // namespace
