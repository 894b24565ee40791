// Text files by DOS path: CR LF on disk, LF in the program; a written file
// takes its place only when it is complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"
#include "support/temp_drives.h"

namespace {

using Names = std::vector<std::string>;

std::vector<std::string> read_lines(const char* path, int size) {
  std::vector<std::string> lines;
  DosFile* file = dos_open(path, "r");
  if (file == nullptr) return {"<no file>"};
  std::vector<char> buffer(static_cast<size_t>(size));
  while (dos_read_line(buffer.data(), size, file) != nullptr) lines.emplace_back(buffer.data());
  EXPECT_EQ(dos_close(file), 0);
  return lines;
}

bool write_file(const char* path, const std::string& text) {
  DosFile* file = dos_open(path, "w");
  if (file == nullptr) return false;
  const bool written = dos_write(file, text.c_str()) >= 0;
  return dos_close(file) == 0 && written;
}

bool unnamed_files_allowed(const std::string& host_dir) {
  const int fd = open(host_dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.dir("A/LOGO");
    drives.map('A', "A");
    ASSERT_TRUE(drives.start("A/LOGO"));
  }
  TempDrives drives;
};

TEST_F(DosFiles, ReadingTurnsCrLfIntoLf) {
  const struct {
    const char* what;
    std::string bytes;
    int size;
    Names lines;
  } rows[] = {
      {"CR LF lines", "a\r\nb\r\n\r\nc", 128, {"a\n", "b\n", "\n", "c"}},
      {"bare LF and lone CR stay", "x\ry\nz\r", 128, {"x\ry\n", "z\r"}},
      {"Ctrl-Z ends the text",
       "a\r\n\x1a"
       "after\r\n",
       128,
       {"a\n"}},
      {"short buffer: size - 1 bytes at a time", "abcdef\r\ng", 4, {"abc", "def", "\n", "g"}},
      {"CR LF as the last room in the buffer", "ab\r\n", 4, {"ab\n"}},
      {"empty file", "", 128, {}},
      {"Shift-JIS bytes pass unchanged", "\x82\xa9\x82\xdf\r\n", 128, {"\x82\xa9\x82\xdf\n"}},
      // Lines are looked through sixteen bytes at a time: stops on either
      // side of each sixteenth byte, and in the bytes after the last one.
      {"stops around sixteen bytes",
       "fifteen bytes..\r\nsixteen bytes...\nseventeen bytes..\rthirty-one bytes, a lone CR at 31\r"
       "x\r\nthirty-three bytes and then an end\x1a!",
       128,
       {"fifteen bytes..\n", "sixteen bytes...\n", "seventeen bytes..\rthirty-one bytes, a lone CR at 31\rx\n",
        "thirty-three bytes and then an end"}},
      {"a long line in a short buffer",
       std::string(40, 'x') + "\r\n",
       17,
       {std::string(16, 'x'), std::string(16, 'x'), std::string(8, 'x') + "\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    drives.file("A/LOGO/TITLE.DAT", row.bytes);
    EXPECT_EQ(read_lines("TITLE.DAT", row.size), row.lines);
    // Stepping over the lines takes the same steps as reading them.
    DosFile* file = dos_open("TITLE.DAT", "r");
    ASSERT_NE(file, nullptr);
    size_t skipped = 0;
    while (dos_skip_line(row.size, file)) ++skipped;
    dos_close(file);
    EXPECT_EQ(skipped, row.lines.size());
  }
}

TEST_F(DosFiles, WritingTurnsLfIntoCrLf) {
  DosFile* file = dos_open("A:\\LOGO\\TEMP.$$$", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_GE(dos_write(file, ";1\n;A:\\logo\\\n"), 0);
  EXPECT_EQ(dos_printf(file, "%s%d\n", "to startup ", 7), 13);
  EXPECT_EQ(dos_close(file), 0);
  EXPECT_EQ(drives.read("A/LOGO/TEMP.$$$"), ";1\r\n;A:\\logo\\\r\nto startup 7\r\n");
  EXPECT_EQ(read_lines("TEMP.$$$", 128), (Names{";1\n", ";A:\\logo\\\n", "to startup 7\n"}));
}

TEST_F(DosFiles, CreatedFilesTakeTheirDosName) {
  drives.file("A/LOGO/kame.lg", "old");
  drives.file("A/LOGO/longfilename.lg", "long");
  drives.file("A/LOGO/foo.lg", "lower");
  drives.file("A/LOGO/FOO.LG", "upper");
  drives.file("A/LOGO/ab\xff.lg", "raw");  // no UTF-8: AB~1.LG
  EXPECT_TRUE(write_file("new.lg", "n\n"));
  EXPECT_TRUE(
      write_file("\x82\xa9\x82\xdf"
                 "2.lg",
                 "k\n"));                             // かめ2.lg typed in Shift-JIS
  EXPECT_TRUE(write_file("KAME.LG", "new\n"));        // the entry kame.lg is KAME.LG
  EXPECT_TRUE(write_file("LONGFI~1.LG", "alias\n"));  // an alias writes its host file
  // FOO.LG and foo.lg are FOO~1.LG and FOO~2.LG: no entry is FOO.LG, yet the
  // host name is taken, so creating FOO.LG would destroy another file.
  EXPECT_FALSE(write_file("FOO.LG", "lost?\n"));
  EXPECT_EQ(drives.list("A/LOGO"),
            (Names{"FOO.LG", "NEW.LG", "ab\xff.lg", "foo.lg", "kame.lg", "longfilename.lg", "かめ2.LG"}));
  EXPECT_EQ(drives.read("A/LOGO/kame.lg"), "new\r\n");
  EXPECT_EQ(drives.read("A/LOGO/longfilename.lg"), "alias\r\n");
  EXPECT_EQ(drives.read("A/LOGO/FOO.LG"), "upper");
  EXPECT_EQ(read_lines("LONGFI~1.LG", 128), Names{"alias\n"});
  EXPECT_EQ(read_lines("ab~1.lg", 128), Names{"raw"});
}

TEST_F(DosFiles, RefusedOpens) {
  drives.file("A/LOGO/RO.LG", "keep");
  drives.chmod("A/LOGO/RO.LG", 0444);
  drives.dir("A/LOGO/SUB");
  const struct {
    const char* path;
    const char* mode;
  } rows[] = {
      {"NONE.LG", "r"},
      {"SUB", "r"},
      {"SUB", "w"},
      {"RO.LG", "w"},
      {"NOPE\\X.LG", "w"},
      {"*.LG", "w"},
      {"a|b", "w"},
      {"SUB\\", "w"},
      {"..", "w"},
      {"RO.LG", "a"},
      {"B:X.LG", "w"},
      {"\\..\\X.LG", "w"},
      // A line-drawing code has no host name that lists as the same bytes.
      {"\x86\x43.LG", "w"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " mode " + row.mode);
    DosFile* file = dos_open(row.path, row.mode);
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) dos_close(file);
  }
  EXPECT_EQ(drives.read("A/LOGO/RO.LG"), "keep");
  EXPECT_EQ(drives.list("A/LOGO"), (Names{"RO.LG", "SUB"}));
}

TEST_F(DosFiles, TheOldFileStaysUntilTheNewOneIsComplete) {
  drives.file("A/LOGO/TEMP.$$$", "old\r\n");
  drives.chmod("A/LOGO/TEMP.$$$", 0640);
  DosFile* file = dos_open("TEMP.$$$", "w");
  ASSERT_NE(file, nullptr);
  ASSERT_GE(dos_write(file, "new\n"), 0);
  EXPECT_EQ(drives.read("A/LOGO/TEMP.$$$"), "old\r\n");
  // Where the file system allows it, the file has no name while it is
  // written: a run killed now leaves nothing behind.
  if (unnamed_files_allowed(drives.host("A/LOGO"))) {
    EXPECT_EQ(drives.list("A/LOGO"), Names{"TEMP.$$$"});
  }
  ASSERT_EQ(dos_close(file), 0);
  EXPECT_EQ(drives.read("A/LOGO/TEMP.$$$"), "new\r\n");
  EXPECT_EQ(drives.list("A/LOGO"), Names{"TEMP.$$$"}) << "no temporary file is left";
  struct stat info {};
  ASSERT_EQ(stat(drives.host("A/LOGO/TEMP.$$$").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file keeps its mode";
}

TEST_F(DosFiles, AFailedWriteLeavesTheOldFile) {
  drives.file("A/LOGO/TEMP.$$$", "old\r\n");
  // A file size limit makes the disk refuse the bytes, even for root.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  DosFile* file = dos_open("TEMP.$$$", "w");
  int written = -1;
  int closed = 0;
  if (file != nullptr) {
    written = dos_write(file, std::string(200, 'x').c_str());
    closed = dos_close(file);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous_handler);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(written < 0 || closed != 0);
  EXPECT_NE(closed, 0);
  EXPECT_EQ(drives.read("A/LOGO/TEMP.$$$"), "old\r\n");
  EXPECT_EQ(drives.list("A/LOGO"), Names{"TEMP.$$$"}) << "the temporary file is removed";
}

TEST_F(DosFiles, AReadOnlyDirectoryRefusesTheWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  drives.file("A/LOGO/TEMP.$$$", "old\r\n");
  drives.chmod("A/LOGO", 0555);
  EXPECT_FALSE(write_file("TEMP.$$$", "new\n"));
  drives.chmod("A/LOGO", 0755);
  EXPECT_EQ(drives.read("A/LOGO/TEMP.$$$"), "old\r\n");
  EXPECT_EQ(drives.list("A/LOGO"), Names{"TEMP.$$$"});
}

// What killed runs left where no file can be unnamed: a later start removes
// the program's own temporary files of a writer of this host that is gone
// at once, any other once it is a minute old, and nothing else.
TEST_F(DosFiles, LeftoversOfKilledRunsAreCleared) {
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host), 0);
  std::string tag;
  for (const char* p = host; *p != '\0' && tag.size() < 32; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-') tag += *p;
  }
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string alive = std::to_string(getpid());
  struct Row {
    std::string name;
    bool old;  // a minute and more
    bool stays;
  };
  const Row rows[] = {
      {".pikosel-" + std::to_string(gone) + "." + tag + "-a1B2c3", false, false},
      {".pikosel-" + alive + "." + tag + "-a1B2c3", false, true},
      {".pikosel-" + alive + "." + tag + "-d4E5f6", true, false},
      {".pikosel-" + std::to_string(gone) + ".otherhost-a1B2c3", false, true},
      {".pikosel-" + std::to_string(gone) + ".otherhost-d4E5f6", true, false},
      {".pikosel-Xy12Zq", true, false},
      {".pikosel-Xy12Zr", false, true},
      {".pikosel-", true, true},
      {"pikosel-Xy12Zq", true, true},
      {"KEEP.LG", true, true},
  };
  for (const Row& row : rows) {
    drives.file("A/LOGO/" + row.name, "x");
    if (row.old) {
      const timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, drives.host("A/LOGO/" + row.name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
  }
  // Neither a directory nor a link of such a name is the program's own.
  drives.dir("A/LOGO/.pikosel-dir123");
  drives.link("A/LOGO/.pikosel-lnk123", "KEEP.LG");

  dos_clear_leftovers("A:\\LOGO");

  const Names left = drives.list("A/LOGO");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::find(left.begin(), left.end(), row.name) != left.end(), row.stays);
  }
  EXPECT_TRUE(drives.exists("A/LOGO/.pikosel-dir123"));
  EXPECT_TRUE(drives.exists("A/LOGO/.pikosel-lnk123"));
}

}  // namespace

namespace {

// What dos_keep_elsewhere told, in order.
struct Trouble {
  int error;
  bool writing;
  bool operator==(const Trouble&) const = default;
};
std::vector<Trouble> g_troubles;
void record_trouble(int error, bool writing) { g_troubles.push_back({error, writing}); }

class KeptElsewhere : public DosFiles {
 protected:
  void SetUp() override {
    DosFiles::SetUp();
    drives.file("A/LOGO/TEMP.$$$", ";1\r\n;A:\\OLD\\\r\n");
    g_troubles.clear();
  }
  void TearDown() override { dos_keep_elsewhere(nullptr, "", nullptr); }
};

}  // namespace

// The start directory's TEMP.$$$ kept as a record elsewhere: read and
// written there, by any DOS spelling of its name, its directory made for
// the user alone; the file at its own place is neither read nor changed.
TEST_F(KeptElsewhere, IsReadAndWrittenThereAlone) {
  const std::string record = drives.host("state/pikosel/logo-0123");
  ASSERT_TRUE(dos_keep_elsewhere("TEMP.$$$", record, record_trouble));
  EXPECT_EQ(read_lines("A:\\LOGO\\TEMP.$$$", 128), Names{"<no file>"}) << "no record yet";
  EXPECT_TRUE(write_file("a:\\logo\\temp.$$$", ";0\n;\n"));
  EXPECT_EQ(drives.read("state/pikosel/logo-0123"), ";0\r\n;\r\n");
  EXPECT_EQ(read_lines("TEMP.$$$", 128), (Names{";0\n", ";\n"}));
  EXPECT_EQ(drives.read("A/LOGO/TEMP.$$$"), ";1\r\n;A:\\OLD\\\r\n");
  EXPECT_EQ(drives.list("A/LOGO"), Names{"TEMP.$$$"});
  EXPECT_EQ(drives.list("state/pikosel"), Names{"logo-0123"}) << "no temporary file is left";
  struct stat info {};
  ASSERT_EQ(stat(drives.host("state/pikosel").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // A file of that name elsewhere is its own.
  drives.dir("A/WORK");
  EXPECT_TRUE(write_file("A:\\WORK\\TEMP.$$$", "work\n"));
  EXPECT_EQ(drives.read("A/WORK/TEMP.$$$"), "work\r\n");
  EXPECT_EQ(g_troubles, std::vector<Trouble>{});
}

// Where the record cannot be kept, the system's write still goes well and
// the trouble is told instead; the file at its own place is never the
// stand-in.
TEST_F(KeptElsewhere, APlaceThatCannotHoldItIsToldAndTheWriteGoesWell) {
  drives.file("blocker", "a file, no directory");
  drives.dir("state/pikosel/record");
  const struct {
    const char* what;
    std::string record;
    std::vector<Trouble> told;  // after a read and a write
  } rows[] = {
      {"its directory lies under a file", drives.host("blocker/pikosel/record"), {{ENOTDIR, true}}},
      {"a directory in its place", drives.host("state/pikosel/record"), {{EISDIR, false}, {EISDIR, true}}},
      {"kept nowhere", "", {{ENOENT, true}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    g_troubles.clear();
    ASSERT_TRUE(dos_keep_elsewhere("TEMP.$$$", row.record, record_trouble));
    EXPECT_EQ(read_lines("TEMP.$$$", 128), Names{"<no file>"});
    EXPECT_TRUE(write_file("TEMP.$$$", ";0\n;\n"));
    EXPECT_EQ(g_troubles, row.told);
    EXPECT_EQ(drives.read("A/LOGO/TEMP.$$$"), ";1\r\n;A:\\OLD\\\r\n");
    EXPECT_EQ(drives.list("A/LOGO"), Names{"TEMP.$$$"});
  }
}
