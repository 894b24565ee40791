// DOS paths back to host paths: the real host name of an entry whatever
// 8.3 name DOS shows, and for a name not there yet the host file that
// creating it would make.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"
#include "support/temp_drives.h"

namespace {

class DosHostPath : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.file("A/LOGO/kame.lg");
    drives.file("A/LOGO/mylongname.lg");
    drives.file("A/LOGO/WORK/memo.lg");
    drives.file("A/LOGO/caf\xe9.lg");  // Latin-1 bytes, no UTF-8
    drives.file("A/elsewhere/real.lg");
    drives.link("A/LOGO/LINKED.LG", "../elsewhere/real.lg");
    drives.file("B/FOO.LG");
    drives.map('A', "A");
    drives.map('B', "B");
    ASSERT_TRUE(drives.start("A/LOGO"));
  }

  // The host path of a file of the tree as the DOS layer spells it (the
  // tree's own path canonical, the file perhaps not there yet).
  std::string host(const std::string& relative) const {
    return std::filesystem::weakly_canonical(drives.host(relative)).string();
  }

  TempDrives drives;
};

TEST_F(DosHostPath, EntriesGiveTheirRealHostNames) {
  const struct {
    const char* dos_path;
    const char* relative;
  } rows[] = {
      {"KAME.LG", "A/LOGO/kame.lg"},
      {"kame.lg", "A/LOGO/kame.lg"},
      {"A:\\LOGO\\MYLONG~1.LG", "A/LOGO/mylongname.lg"},
      {"a:\\logo\\work\\MEMO.LG", "A/LOGO/WORK/memo.lg"},
      {"WORK/..\\WORK/memo.lg", "A/LOGO/WORK/memo.lg"},
      {"B:FOO.LG", "B/FOO.LG"},
      {"LINKED.LG", "A/elsewhere/real.lg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dos_path);
    std::string host_path;
    ASSERT_EQ(dos_host_path(row.dos_path, &host_path), 0);
    EXPECT_EQ(host_path, host(row.relative));
  }
}

TEST_F(DosHostPath, HostNameBytesThatAreNoTextComeBackAsTheyAre) {
  DosFindRecord record;
  ASSERT_EQ(dos_find_first("CAF*.LG", 0, &record), 0);
  std::string host_path;
  ASSERT_EQ(dos_host_path(record.name, &host_path), 0);
  EXPECT_EQ(host_path, host("A/LOGO") + "/caf\xe9.lg");
}

TEST_F(DosHostPath, NewNamesGiveWhereCreatingThemPutsTheFile) {
  const struct {
    const char* dos_path;
    const char* relative;
  } rows[] = {
      {"A:\\logo\\new.lg", "A/LOGO/NEW.LG"},
      {"A:\\logo\\work\\a.lg", "A/LOGO/WORK/A.LG"},
      // An entry of that DOS name is there already under another host
      // spelling: it is that file.
      {"A:\\logo\\work\\Memo.lg", "A/LOGO/WORK/memo.lg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dos_path);
    std::string host_path;
    ASSERT_EQ(dos_host_path(row.dos_path, &host_path), 0);
    EXPECT_EQ(host_path, host(row.relative));
    // The file services create it exactly there.
    DosFile* file = dos_open(row.dos_path, "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(dos_close(file), 0);
    EXPECT_TRUE(std::filesystem::exists(host_path));
  }
}

TEST_F(DosHostPath, PathsThatNameNoFileAreRefused) {
  // Both are CLASH.LG to DOS, so both get aliases: a new CLASH.LG would
  // be the host's CLASH.LG, which DOS shows under another name.
  drives.file("A/LOGO/CLASH.LG");
  drives.file("A/LOGO/clash.lg");
  const struct {
    const char* what;
    const char* dos_path;
    int error;
  } rows[] = {
      {"missing directory", "A:\\LOGO\\NOWHERE\\X.LG", dos_error::path_not_found},
      {"drive not mapped", "C:\\X.LG", dos_error::path_not_found},
      {"up past the root", "A:\\..\\X.LG", dos_error::path_not_found},
      {"blank entry of an empty list", "        ", dos_error::file_not_found},
      {"no name after the directory", "A:\\LOGO\\", dos_error::file_not_found},
      {"drive inside the name", "A:\\logo\\b:memo.lg", dos_error::file_not_found},
      {"wildcard", "*.LG", dos_error::file_not_found},
      {"host name taken by an aliased entry", "CLASH.LG", dos_error::access_denied},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string host_path = "untouched";
    EXPECT_EQ(dos_host_path(row.dos_path, &host_path), row.error);
    EXPECT_EQ(host_path, "untouched");
  }
}

TEST_F(DosHostPath, ReplacingAHostFileIsAllOrNothing) {
  drives.file("A/pick.txt", "old\n");
  drives.chmod("A/pick.txt", 0640);
  ASSERT_TRUE(dos_replace_host_file(drives.host("A/pick.txt"), "/new/path\n"));
  EXPECT_EQ(drives.read("A/pick.txt"), "/new/path\n");  // bytes as given: no CR
  struct stat after {};
  ASSERT_EQ(::stat(drives.host("A/pick.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  ASSERT_TRUE(dos_replace_host_file(drives.host("A/fresh.txt"), "x\n"));
  EXPECT_EQ(drives.read("A/fresh.txt"), "x\n");

  EXPECT_FALSE(dos_replace_host_file(drives.host("A/LOGO"), "x\n"));
  EXPECT_FALSE(dos_replace_host_file(drives.host("A/missing/pick.txt"), "x\n"));
  EXPECT_EQ(drives.list("A"), (std::vector<std::string>{"LOGO", "elsewhere", "fresh.txt", "pick.txt"}));
}

}  // namespace
