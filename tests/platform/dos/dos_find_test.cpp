// Find first / find next: templates, attribute masks, order, nesting,
// attributes, links and the directory cache.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/directory_reads.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_helpers.h"
#include "support/temp_drives.h"

// A forked child has none of its parent's helper threads, so what they
// held (their reused rooms) is reachable from no thread of the child: the
// leak check of a child that exits through exit() would count it lost.
namespace {
bool g_in_forked_child = false;
}
extern "C" int __lsan_is_turned_off() { return g_in_forked_child ? 1 : 0; }

namespace {

// Every entry a search returns, as "NAME:attribute" in hex.
std::vector<std::string> search(const std::string& pattern, uint8_t mask, int* first_result = nullptr) {
  std::vector<std::string> found;
  DosFindRecord record;
  int result = dos_find_first(pattern.c_str(), mask, &record);
  if (first_result != nullptr) *first_result = result;
  while (result == 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%s:%02x", record.name, record.attribute);
    found.emplace_back(text);
    result = dos_find_next(&record);
  }
  if (!found.empty()) {
    EXPECT_EQ(result, dos_error::no_more_files);
  }
  EXPECT_EQ(record.state, nullptr) << "an ended search keeps nothing";
  return found;
}

using Names = std::vector<std::string>;

class DosFind : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.file("A/LOGO/KAME.LG");
    drives.file("A/LOGO/ro.lg");
    drives.chmod("A/LOGO/ro.lg", 0444);
    drives.file("A/LOGO/.hidden.lg");
    drives.file("A/LOGO/README");
    drives.file("A/LOGO/X");
    drives.dir("A/LOGO/SUB");
    drives.dir("A/LOGO/DIR.LG");
    drives.file("A/TOP.LG");
    drives.dir("A/TOPDIR");
    drives.map('A', "A");
    ASSERT_TRUE(drives.start("A/LOGO"));
  }
  TempDrives drives;
};

// A search for directories (mask 0x10) gives a file the attribute its kind
// and name say (archive; hidden for a dot name), its stored bits and write
// access not looked up: RO.LG is 0x20 there, 0x21 elsewhere.
TEST_F(DosFind, MaskAndTemplateMatrix) {
  const struct {
    const char* pattern;
    uint8_t mask;
    Names expected;
  } rows[] = {
      {"*.lg", 0x00, {"KAME.LG:20", "RO.LG:21"}},
      {"*.lg", 0x21, {"KAME.LG:20", "RO.LG:21"}},
      {"*.lg", 0x10, {"DIR.LG:10", "KAME.LG:20", "RO.LG:20"}},
      {"*.lg", 0x02, {"HIDDEN~1.LG:22", "KAME.LG:20", "RO.LG:21"}},
      {"*", 0x00, {"README:20", "X:20"}},
      {"*", 0x21, {"README:20", "X:20"}},
      {"*", 0x10, {".:10", "..:10", "README:20", "SUB:10", "X:20"}},
      {"*.*", 0x00, {"KAME.LG:20", "README:20", "RO.LG:21", "X:20"}},
      {"*.*", 0x10, {".:10", "..:10", "DIR.LG:10", "KAME.LG:20", "README:20", "RO.LG:20", "SUB:10", "X:20"}},
      {"?", 0x00, {"X:20"}},
      {"?", 0x10, {".:10", "X:20"}},
      {"k?me.lg", 0x00, {"KAME.LG:20"}},
      {"\\*.*", 0x10, {"LOGO:10", "TOP.LG:20", "TOPDIR:10"}},
      {"A:\\*", 0x10, {"LOGO:10", "TOPDIR:10"}},
      {"..\\*.lg", 0x00, {"TOP.LG:20"}},
      {"SUB\\*.*", 0x10, {".:10", "..:10"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " mask " + std::to_string(row.mask));
    EXPECT_EQ(search(row.pattern, row.mask), row.expected);
  }
}

TEST_F(DosFind, FailuresEndTheSearchWithDosErrors) {
  const struct {
    const char* pattern;
    int result;
  } rows[] = {
      {"*.xyz", dos_error::no_more_files},        {"SUB\\*.lg", dos_error::no_more_files},
      {"\\NOPE\\*.*", dos_error::path_not_found}, {"KAME.LG\\*.*", dos_error::path_not_found},
      {"B:*.*", dos_error::path_not_found},       {"S*\\*.*", dos_error::path_not_found},
      {"SUB\\", dos_error::file_not_found},       {"a|b", dos_error::file_not_found},
      {"a.b.c", dos_error::file_not_found},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    int result = -1;
    EXPECT_EQ(search(row.pattern, 0x10, &result), Names{});
    EXPECT_EQ(result, row.result);
  }
}

TEST_F(DosFind, EntriesComeInByteOrderOfTheirDosNames) {
  for (const char* name : {"zoo.lg", "かめ.lg", "ｶﾒ.lg", "abc.lg", "longfilename.lg", "_x.lg", "1.lg"}) {
    drives.file(std::string("A/ORDER/") + name);
  }
  EXPECT_EQ(search("\\ORDER\\*.LG", 0), (Names{"1.LG:20", "ABC.LG:20", "LONGFI~1.LG:20", "ZOO.LG:20", "_X.LG:20",
                                               "\x82\xa9\x82\xdf.LG:20", "\xb6\xd2.LG:20"}));
}

TEST_F(DosFind, SearchesNest) {
  drives.file("A/LOGO/SUB/INNER.LG");
  DosFindRecord outer;
  Names seen;
  int result = dos_find_first("*.*", 0x10, &outer);
  while (result == 0) {
    seen.emplace_back(outer.name);
    if (std::string(outer.name) == "SUB") {
      EXPECT_EQ(search("SUB\\*.LG", 0), Names{"INNER.LG:20"});
      // A second outer search on the same directory has its own place.
      EXPECT_EQ(search("*.LG", 0).size(), 2u);
    }
    result = dos_find_next(&outer);
  }
  EXPECT_EQ(seen, (Names{".", "..", "DIR.LG", "KAME.LG", "README", "RO.LG", "SUB", "X"}));
}

TEST_F(DosFind, StoredAndPermissionAttributes) {
  drives.dir("A/ATTR/ARCHDIR");
  drives.dir("A/ATTR/LOCKED");
  drives.chmod("A/ATTR/LOCKED", 0555);
  drives.file("A/ATTR/SYS.LG");
  drives.file("A/ATTR/PLAIN.LG");
  const std::string archive_dir = drives.host("A/ATTR/ARCHDIR");
  if (setxattr(archive_dir.c_str(), "user.DOSATTRIB", "0x30", 4, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user extended attributes";
  }
  ASSERT_EQ(setxattr(drives.host("A/ATTR/SYS.LG").c_str(), "user.DOSATTRIB", "0x24", 4, 0), 0);
  // A directory's stored bits count in a search for directories; a file's
  // are not looked up there.
  EXPECT_EQ(search("\\ATTR\\*.*", 0x10),
            (Names{".:10", "..:10", "ARCHDIR:30", "LOCKED:10", "PLAIN.LG:20", "SYS.LG:20"}));
  EXPECT_EQ(search("\\ATTR\\*.*", 0x04), (Names{"PLAIN.LG:20", "SYS.LG:24"}));
}

TEST(DosContainment, LinksOutOfTheRootOrBrokenDoNotExist) {
  TempDrives drives;
  drives.file("A/LOGO/KAME.LG", "inside");
  drives.dir("A/OTHER");
  drives.file("OUTSIDE.LG", "outside");
  drives.dir("OUTDIR");
  drives.link("A/LOGO/IN.LG", "KAME.LG");
  drives.link("A/LOGO/OUT.LG", "../../OUTSIDE.LG");
  drives.link("A/LOGO/ABS.LG", drives.host("OUTSIDE.LG"));
  drives.link("A/LOGO/OUTDIR", "../../OUTDIR");
  drives.link("A/LOGO/BROKEN.LG", "NOWHERE.LG");
  drives.link("A/LOGO/SELF", "SELF");
  drives.link("A/LOGO/UP", "..");
  drives.link("A/LOGO/HERE", ".");
  drives.link("A/LOGO/SIDE", "../OTHER");
  drives.map('A', "A");
  ASSERT_TRUE(drives.start("A/LOGO"));

  EXPECT_EQ(search("*.*", 0x16), (Names{".:10", "..:10", "IN.LG:20", "KAME.LG:20", "SIDE:10"}));
  const struct {
    const char* path;
    int result;
  } changes[] = {{"OUTDIR", 3}, {"UP", 3}, {"HERE", 3}, {"SELF", 3}, {"SIDE", 0}, {"\\..", 3}, {"..\\..", 3}};
  for (const auto& row : changes) {
    SCOPED_TRACE(row.path);
    ASSERT_TRUE(drives.start("A/LOGO"));
    EXPECT_EQ(dos_change_directory(row.path), row.result);
  }
  ASSERT_TRUE(drives.start("A/LOGO"));
  for (const char* path : {"OUT.LG", "ABS.LG", "BROKEN.LG", "..\\..\\OUTSIDE.LG"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos_open(path, "r"), nullptr);
    EXPECT_EQ(dos_open(path, "w"), nullptr);
  }
  EXPECT_EQ(drives.read("OUTSIDE.LG"), "outside");
  DosFile* file = dos_open("IN.LG", "r");
  ASSERT_NE(file, nullptr);
  char line[16];
  EXPECT_STREQ(dos_read_line(line, sizeof line, file), "inside");
  EXPECT_EQ(dos_close(file), 0);
}

// Walks every directory below the current one as a drive search does:
// into each entry of attribute 0x10 that is no dot entry, back by "..".
int walk_tree(int depth = 0) {
  int directories = 1;
  DosFindRecord record;
  for (int result = dos_find_first("*.*", 0x10, &record); result == 0; result = dos_find_next(&record)) {
    if (record.attribute != dos_attr::directory || record.name[0] == '.') continue;
    if (dos_change_directory(record.name) != 0) continue;
    directories += walk_tree(depth + 1);
    EXPECT_EQ(dos_change_directory(".."), 0);
  }
  return directories;
}

// Every directory a walk entered and every *.LG it found there, in walk
// order, as "DIR\NAME:attributes".
void walk_listing(const std::string& dir, std::vector<std::string>* out) {
  DosFindRecord file;
  for (int result = dos_find_first("*.LG", 0, &file); result == 0; result = dos_find_next(&file)) {
    char attributes[8];
    std::snprintf(attributes, sizeof attributes, ":%02X", file.attribute);
    out->push_back(dir + "\\" + file.name + attributes);
  }
  DosFindRecord record;
  for (int result = dos_find_first("*", 0x10, &record); result == 0; result = dos_find_next(&record)) {
    if (record.attribute != dos_attr::directory || record.name[0] == '.') continue;
    if (dos_change_directory(record.name) != 0) continue;
    out->push_back(dir + "\\" + record.name + "\\");
    walk_listing(dir + "\\" + record.name, out);
    EXPECT_EQ(dos_change_directory(".."), 0);
  }
}

// A second walk in the same round (a drive search's collecting pass) is
// answered from what the first found: it enters the same directories, those
// with Shift-JIS names and links among them, and finds the same files; a
// directory changed in between is read again.
TEST(DosCache, ASecondWalkOfTheRoundFindsWhatTheFirstDid) {
  TempDrives drives;
  drives.file("A/ONE/A.LG");
  drives.file("A/\xe6\x97\xa5\xe6\x9c\xac/B.LG");  // two-byte characters
  drives.file("A/\xef\xbd\xb6\xef\xbe\x85/C.LG");  // half-width kana: bytes above 0x7F
  drives.file("A/ZED/DEEP/D.LG");
  drives.file("A/ZED/E.TXT");
  drives.link("A/TO_DEEP", "ZED/DEEP");
  drives.dir("A/\xe6\x97\xa5\xe6\x9c\xac/\xe3\x81\x82");
  drives.age();
  drives.map('A', "A");
  ASSERT_TRUE(drives.start("A"));
  std::vector<std::string> first;
  walk_listing("", &first);
  ASSERT_EQ(first.size(), 10u);
  const uint64_t reads = test_platform::directory_reads();
  std::vector<std::string> second;
  walk_listing("", &second);
  EXPECT_EQ(second, first);
  EXPECT_EQ(test_platform::directory_reads(), reads) << "the second walk reads no directory";

  drives.file("A/ZED/DEEP/NEW.LG");
  std::vector<std::string> third;
  walk_listing("", &third);
  EXPECT_EQ(third.size(), first.size() + 1) << "the new file is found";
  EXPECT_GT(test_platform::directory_reads(), reads);
}

// The changes of directory of a second walk are answered from what the
// first found: in a directory of many subdirectories (long names among
// them, which take aliases), each is entered by its DOS name, with no
// read; a file's name or a name not there is no directory to enter.
TEST(DosCache, ASecondWalkEntersEverySubdirectoryFromWhatTheFirstFound) {
  TempDrives drives;
  constexpr int count = 300;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i % 3 == 0 ? "A/long directory %03d" : "A/D%03d", i);
    drives.dir(name);
  }
  drives.file("A/FILE.TXT");
  drives.age();
  drives.map('A', "A");
  ASSERT_TRUE(drives.start("A"));
  EXPECT_EQ(walk_tree(), count + 1);
  const uint64_t reads = test_platform::directory_reads();
  std::vector<std::string> names;
  DosFindRecord record;
  for (int result = dos_find_first("*.*", 0x10, &record); result == 0; result = dos_find_next(&record)) {
    if (record.name[0] != '.' && record.attribute == dos_attr::directory) names.emplace_back(record.name);
    for (const char* not_there : {"FILE.TXT", "NOSUCH"}) {
      SCOPED_TRACE(not_there);
      EXPECT_EQ(dos_change_directory(not_there), dos_error::path_not_found);
    }
  }
  ASSERT_EQ(names.size(), static_cast<size_t>(count));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(dos_change_directory(name.c_str()), 0);
    char here[65];
    ASSERT_EQ(dos_get_current_directory(0, here), 0);
    EXPECT_EQ(here, name);
    EXPECT_EQ(dos_change_directory(".."), 0);
  }
  EXPECT_EQ(test_platform::directory_reads(), reads) << "every answer came from the first walk";
}

// A walk's scan reads the subtree once, spread over the workers: every
// directory a search for directories gives (one with the archive bit too,
// which a walk that takes plain directories passes) and no other: not one
// the user may read but not search, not one past the DOS path limit. A
// later walk of the round reads none, and enters the same directories.
TEST(DosScan, EachDirectoryOnceAndOnlyThoseAWalkCanEnter) {
  TempDrives drives;
  constexpr int branches = 40;
  for (int i = 0; i < branches; ++i) {
    for (int j = 0; j < 10; ++j) drives.file("A/B" + std::to_string(i) + "/C" + std::to_string(j) + "/F.LG");
  }
  drives.file("A/NOSEARCH/INSIDE/F.LG");
  drives.chmod("A/NOSEARCH", 0444);
  drives.file("A/ARCHIVE/INSIDE/F.LG");
  setxattr(drives.host("A/ARCHIVE").c_str(), "user.DOSATTRIB", "0x30", 4, 0);
  // 9 levels of 7 bytes: the last lies past 63 bytes of DOS path.
  std::string deep = "A";
  for (int level = 0; level < 9; ++level) deep += "/LEVEL_" + std::to_string(level);
  drives.file(deep + "/F.LG");
  drives.age();
  drives.map('A', "A");
  ASSERT_TRUE(drives.start("A"));
  const bool as_root = geteuid() == 0;
  const uint64_t before = test_platform::directory_reads();
  std::vector<std::string> first;
  walk_listing("", &first);
  const uint64_t read = test_platform::directory_reads() - before;
  // The root, the branches and their subdirectories, NOSEARCH (and INSIDE)
  // as root only, ARCHIVE and INSIDE, and the levels within the limit.
  const uint64_t expected = 1 + branches * 11 + (as_root ? 2 : 0) + 2 + 8;
  EXPECT_EQ(read, expected);
  EXPECT_EQ(std::count(first.begin(), first.end(), "\\NOSEARCH\\INSIDE\\F.LG:20"), as_root ? 1 : 0);
  const uint64_t again = test_platform::directory_reads();
  std::vector<std::string> second;
  walk_listing("", &second);
  EXPECT_EQ(second, first);
  EXPECT_EQ(test_platform::directory_reads(), again) << "the second walk reads no directory";
}

TEST(DosContainment, LinkLoopsCannotTrapAWalk) {
  TempDrives drives;
  drives.dir("A/P");
  drives.dir("A/R");
  drives.link("A/P/TO_R", "../R");  // P and R lead into each other
  drives.link("A/R/TO_P", "../P");
  drives.link("A/R/ROOT", "..");
  drives.map('A', "A");
  ASSERT_TRUE(drives.start("A"));
  // Each directory once: the root, P, and R through P\TO_R; R by its own
  // name and every link back are refused, as already walked.
  EXPECT_EQ(walk_tree(), 3);
  char out[65];
  ASSERT_EQ(dos_get_current_directory(DOS_CURRENT_DRIVE, out), 0);
  EXPECT_STREQ(out, "");
  // The walk ends with its searches: every directory may be entered again,
  // as often as asked.
  EXPECT_EQ(walk_tree(), 3);
  for (const char* path : {"P", "..", "P", "TO_R", "\\R", "..", "R"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos_change_directory(path), 0);
  }
}

TEST(DosCache, EachDirectoryIsReadOncePerWalkAndChangesAreSeen) {
  TempDrives drives;
  drives.file("A/ONE/A.LG");
  drives.file("A/ONE/TWO/B.LG");
  drives.file("A/THREE/C.LG");
  drives.age();
  drives.map('A', "A");
  ASSERT_TRUE(drives.start("A"));
  const uint64_t before = test_platform::directory_reads();
  EXPECT_EQ(walk_tree(), 4);
  EXPECT_EQ(test_platform::directory_reads() - before, 4u);
  EXPECT_EQ(walk_tree(), 4);
  EXPECT_EQ(test_platform::directory_reads() - before, 4u) << "a second walk reads nothing again";
  // A search the walks never asked reads its directory.
  EXPECT_EQ(search("\\ONE\\TWO\\*.LG", 0), Names{"B.LG:20"});
  EXPECT_EQ(test_platform::directory_reads() - before, 5u);

  drives.file("A/ONE/TWO/NEW.LG");
  EXPECT_EQ(search("\\ONE\\TWO\\*.LG", 0), (Names{"B.LG:20", "NEW.LG:20"}));
  EXPECT_EQ(test_platform::directory_reads() - before, 6u);
}

// Attributes are asked afresh in each round of searches (a round ends when
// the program waits for a key): a file made hidden after a first search is
// hidden in the next, whether its directory is small, large enough for the
// workers, or scanned by a walk, and its listing unchanged meanwhile.
TEST(DosCache, AnAttributeChangedAfterASearchShowsInTheNextRound) {
  const struct {
    const char* what;
    int files;          // in the directory, F.LG among them
    bool walked_first;  // the directory was scanned by a walk from the root
  } rows[] = {
      {"a small directory", 1, false},
      {"a directory the workers share", 600, false},
      {"a directory scanned by a walk", 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDrives drives;
    drives.file("A/LOGO/F.LG");
    for (int i = 1; i < row.files; ++i) drives.file("A/LOGO/G" + std::to_string(i) + ".LG");
    drives.age();
    drives.map('A', "A");
    ASSERT_TRUE(drives.start("A"));
    const std::string file = drives.host("A/LOGO/F.LG");
    if (setxattr(file.c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0) GTEST_SKIP() << "no user extended attributes here";
    if (row.walked_first) walk_tree();
    const Names first = search("\\LOGO\\F.LG", 0);
    ASSERT_EQ(first, Names{"F.LG:20"});
    ASSERT_EQ(setxattr(file.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    const uint64_t reads = test_platform::directory_reads();
    dos_attributes_expire();
    EXPECT_EQ(search("\\LOGO\\*.LG", 0).size(), static_cast<size_t>(row.files - 1)) << "hidden now";
    EXPECT_EQ(search("\\LOGO\\F.LG", dos_attr::hidden), Names{"F.LG:22"});
    EXPECT_EQ(test_platform::directory_reads(), reads) << "the names are still those read before";
  }
}

// A search for directories has the subdirectories scanned; one that
// changes after the scan is seen as it is then by a search outside the
// walk.
TEST(DosCache, ADirectoryChangedAfterItWasReadAheadIsSeenAsItIsNow) {
  TempDrives drives;
  for (const char* dir : {"A/ONE", "A/TWO", "A/THREE"}) drives.file(std::string(dir) + "/OLD.LG");
  drives.age();
  drives.map('A', "A");
  ASSERT_TRUE(drives.start("A"));
  EXPECT_EQ(search("*.*", 0x10), (Names{"ONE:10", "THREE:10", "TWO:10"}));

  drives.file("A/TWO/NEW.LG");
  ::unlink(drives.host("A/THREE/OLD.LG").c_str());
  drives.age();  // settled again, under a new time
  EXPECT_EQ(search("\\ONE\\*.LG", 0), Names{"OLD.LG:20"});
  EXPECT_EQ(search("\\TWO\\*.LG", 0), (Names{"NEW.LG:20", "OLD.LG:20"}));
  EXPECT_EQ(search("\\THREE\\*.LG", 0), Names{});
}

// Returns once each worker of the pool has taken a share of its own, so
// that none was at other work then: one share for each, each waiting for
// all the others to begin.
void wait_until_every_worker_is_idle() {
  struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned begun = 0;
    unsigned all = 0;
  } meeting;
  struct Share : HelperShare {
    Meeting* meeting = nullptr;
  };
  meeting.all = helper_count();
  std::vector<Share> shares(meeting.all);
  std::vector<HelperShare*> handed_out;
  for (Share& share : shares) {
    share.meeting = &meeting;
    share.run = [](HelperShare* self) {
      Meeting& at = *static_cast<Share*>(self)->meeting;  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
      std::unique_lock<std::mutex> lock(at.mutex);
      ++at.begun;
      at.changed.notify_all();
      EXPECT_TRUE(at.changed.wait_for(lock, std::chrono::seconds(20), [&] { return at.begun == at.all; }));
    };
    handed_out.push_back(&share);
  }
  helpers_hand_out(handed_out.data(), handed_out.size());
  {
    std::unique_lock<std::mutex> lock(meeting.mutex);
    EXPECT_TRUE(meeting.changed.wait_for(lock, std::chrono::seconds(20), [&] { return meeting.begun == meeting.all; }))
        << "a worker stayed at other work";
  }
  helpers_take_back(handed_out.data(), handed_out.size(), false);
}

// A large directory has its attributes worked out by helper threads as soon
// as it is read. Whenever the search comes (at once after the read, after
// another search, once every worker has gone free), it gives every entry
// the attributes it has.
class DosLargeDirectory : public ::testing::Test {
 protected:
  static constexpr int files = 600;

  // files .LG of every fifth kind: plain, read-only, hidden by its name,
  // read-only by the stored attributes, system; and some others.
  Names fill(const std::string& dir) {
    Names expected;
    for (int i = 0; i < files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%04d.LG", i);
      const std::string path = dir + "/" + name;
      switch (i % 5) {
        case 0:
          drives.file(path);
          expected.push_back(std::string(name) + ":20");
          break;
        case 1:
          drives.file(path);
          drives.chmod(path, 0444);
          expected.push_back(std::string(name) + ":21");
          break;
        case 2:
          drives.file(dir + "/." + name);  // hidden: left out without its bit
          break;
        case 3:
          drives.file(path);
          stored(path, "0x21");
          expected.push_back(std::string(name) + ":21");
          break;
        default:
          drives.file(path);
          stored(path, "0x24");  // system: left out without its bit
          break;
      }
      if (i % 50 == 0) drives.file(dir + "/" + name + ".TXT");
    }
    return expected;
  }

  void stored(const std::string& path, const char* value) {
    if (setxattr(drives.host(path).c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) != 0) {
      stores_attributes = false;
    }
  }

  void SetUp() override {
    drives.dir("A");
    drives.map('A', "A");
    ASSERT_TRUE(drives.start("A"));
  }

  TempDrives drives;
  bool stores_attributes = true;
};

TEST_F(DosLargeDirectory, SearchesGiveTheSameAttributesWhenTheyComeAtAnyMoment) {
  const struct {
    const char* dir;
    const char* opened_first;  // the file whose opening reads the directory, or null
    bool workers_idle_first;   // every worker free of work between that and the search
    const char* other_search;  // made before the search of *.LG, or null
  } rows[] = {
      {"FIND", nullptr, false, nullptr},        {"OPEN", "F0000.LG", false, nullptr},
      {"LATER", "F0000.LG", true, nullptr},     {"OTHER", "F0000.LG", false, "*.TXT"},
      {"MISSING", "NOSUCH.LG", false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dir);
    const Names expected = fill(std::string("A/") + row.dir);
    if (!stores_attributes) GTEST_SKIP() << "this file system keeps no user extended attributes";
    drives.age();
    ASSERT_EQ(dos_change_directory((std::string("\\") + row.dir).c_str()), 0);
    if (row.opened_first != nullptr) {
      if (DosFile* file = dos_open(row.opened_first, "r")) dos_close(file);
    }
    if (row.workers_idle_first) wait_until_every_worker_is_idle();
    if (row.other_search != nullptr) {
      EXPECT_EQ(search(row.other_search, 0).size(), 12u);
    }
    EXPECT_EQ(search("*.LG", 0), expected);
  }
}

// Neither a process that ends nor a child forked while the helpers work
// waits for them or loses an attribute; a child that may run on one
// processor only starts no helper and still finds every attribute.
TEST_F(DosLargeDirectory, HelpersAtWorkKeepNeitherTheExitNorAForkedChildWaiting) {
  const Names expected = fill("A/BIG");
  if (!stores_attributes) GTEST_SKIP() << "this file system keeps no user extended attributes";
  const Names expected_alone = fill("A/ALONE");
  drives.age();
  enum class Child { exits_at_once, searches, runs_alone };
  const struct {
    const char* what;
    Child child;
  } rows[] = {
      {"an exit while a new directory's helpers work", Child::exits_at_once},
      {"a search of a directory whose helpers were at work in the parent", Child::searches},
      {"a child on one processor", Child::runs_alone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.child == Child::searches) {
      if (DosFile* file = dos_open("BIG\\F0000.LG", "r")) dos_close(file);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_in_forked_child = true;
      switch (row.child) {
        case Child::exits_at_once:
          if (DosFile* file = dos_open("BIG\\F0001.LG", "r")) dos_close(file);
          std::exit(0);
        case Child::searches:
          _exit(search("BIG\\*.LG", 0) == expected ? 0 : 3);
        case Child::runs_alone: {
          cpu_set_t one;
          CPU_ZERO(&one);
          CPU_SET(sched_getcpu(), &one);
          if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(4);
          if (DosFile* file = dos_open("ALONE\\F0000.LG", "r")) dos_close(file);
          _exit(search("ALONE\\*.LG", 0) == expected_alone ? 0 : 3);
        }
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(search("BIG\\*.LG", 0), expected);
}

}  // namespace
