// The drive table: configuration, current drive and directories, and the
// path rules of change directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"
#include "support/temp_drives.h"

namespace {

// Tests the DOS drive table over temporary host trees: which drive and directory are current at
// the start, how selecting a drive and changing directory move them, and which tables or
// environment variables are refused. A test first configures the drives, through TempDrives or a
// configure call, and then reads the state back through the DOS calls. Two numberings meet here:
// selecting and reading the current drive count A as 0, while current_directory takes 0 for the
// current drive and 1 for A. The table is shared by the whole process, so each test configures it
// anew.
std::string current_directory(int drive) {
  char out[65] = {};
  // A refused drive gets a text of its own, because an empty string already means the root
  // directory.
  if (dos_get_current_directory(drive, out) != 0) return "<invalid>";
  return out;
}

std::string host_cwd() {
  // With a null buffer the C library allocates the path, which is copied before it is freed. A
  // failure gives an empty string.
  char* cwd = getcwd(nullptr, 0);
  std::string path = cwd != nullptr ? cwd : "";
  std::free(cwd);
  return path;
}

// A:\LOGO current, drive C mapped, B not: three logical drives.
class DosDrives : public ::testing::Test {
 protected:
  // Only builds and maps the trees; each test calls start itself, as the starting directory
  // decides the current drive.
  void SetUp() override {
    drives.dir("A/LOGO/WORK");
    drives.file("A/LOGO/KAME.LG", "fd 10\n");
    drives.dir("A/longdirectoryname");
    drives.dir("C/SUB");
    // Seven names of eight bytes: 62 bytes after "A:\".
    drives.dir("A/D0000001/D0000002/D0000003/D0000004/D0000005/D0000006/D0000007/X");
    drives.map('A', "A");
    drives.map('C', "C");
  }
  TempDrives drives;
};

TEST_F(DosDrives, StartsInTheHostDirectoryAndNeverMovesTheHost) {
  // Taken before start, so that the last check covers both the configuration and the directory
  // change.
  const std::string before = host_cwd();
  ASSERT_TRUE(drives.start("A/LOGO"));
  EXPECT_EQ(dos_get_current_drive(), 0);
  EXPECT_EQ(current_directory(0), "LOGO");
  EXPECT_EQ(current_directory(1), "LOGO");
  EXPECT_EQ(current_directory(3), "");
  // B is a gap in the table and 27 lies past Z; both are refused, unlike C, whose root reads as an
  // empty string.
  EXPECT_EQ(current_directory(2), "<invalid>");
  EXPECT_EQ(current_directory(27), "<invalid>");
  EXPECT_EQ(dos_change_directory("WORK"), 0);
  EXPECT_EQ(host_cwd(), before);
}

TEST_F(DosDrives, SelectDriveCountsToTheHighestLetter) {
  ASSERT_TRUE(drives.start("A/LOGO"));
  const struct {
    int drive;
    int current_after;
  } rows[] = {{1, 0}, {2, 2}, {25, 2}, {-1, 2}, {0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.drive);
    EXPECT_EQ(dos_select_drive(row.drive), 3);
    EXPECT_EQ(dos_get_current_drive(), row.current_after);
  }
}

TEST_F(DosDrives, ChangeDirectoryFollowsDosPathRules) {
  // Seven names and six separators make 62 characters, which is accepted. Adding \X makes 64 and
  // is refused although X exists, and so is \X\.., which would end back at the accepted depth.
  const std::string deep = "\\D0000001\\D0000002\\D0000003\\D0000004\\D0000005\\D0000006\\D0000007";
  const struct {
    std::string path;
    int result;
    const char* a_after;  // A:'s directory afterwards
    const char* c_after;
  } rows[] = {
      {"WORK", 0, "LOGO\\WORK", ""},
      {"work", 0, "LOGO\\WORK", ""},
      {"/logo/work", 0, "LOGO\\WORK", ""},
      {"\\", 0, "", ""},
      {"a:\\logo\\.\\work\\..\\work", 0, "LOGO\\WORK", ""},
      {"..", 0, "", ""},
      {".", 0, "LOGO", ""},
      {"..\\..", 3, "LOGO", ""},
      {"\\..", 3, "LOGO", ""},
      {"WORK\\", 3, "LOGO", ""},
      {"\\\\LOGO", 3, "LOGO", ""},
      {"", 3, "LOGO", ""},
      {"KAME.LG", 3, "LOGO", ""},
      {"NOPE", 3, "LOGO", ""},
      {"W*", 3, "LOGO", ""},
      {"WO?K", 3, "LOGO", ""},
      {"\\longdirectoryname", 3, "LOGO", ""},
      {"\\LONGDI~1", 0, "LONGDI~1", ""},
      {"C:\\SUB", 0, "LOGO", "SUB"},
      {"c:sub", 0, "LOGO", "SUB"},
      {"C:..", 3, "LOGO", ""},
      {"B:\\", 3, "LOGO", ""},
      {"Z:\\", 3, "LOGO", ""},
      {deep, 0, "D0000001\\D0000002\\D0000003\\D0000004\\D0000005\\D0000006\\D0000007", ""},
      {deep + "\\X", 3, "LOGO", ""},
      {deep + "\\X\\..", 3, "LOGO", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("path \"" + row.path + "\"");
    // Starting afresh resets the directories of both drives, so no row depends on the one before.
    // A refused path must leave them as they were: ..\.. reaches the root, fails on the second
    // step and still leaves LOGO current.
    ASSERT_TRUE(drives.start("A/LOGO"));
    EXPECT_EQ(dos_change_directory(row.path.c_str()), row.result);
    EXPECT_EQ(current_directory(1), row.a_after);
    EXPECT_EQ(current_directory(3), row.c_after);
    EXPECT_EQ(dos_get_current_drive(), 0) << "change directory never changes the drive";
  }
}

TEST_F(DosDrives, RelativePathsUseTheDriveOfTheirOwn) {
  ASSERT_TRUE(drives.start("A/LOGO"));
  ASSERT_EQ(dos_change_directory("C:SUB"), 0);
  // From here 0 stands for C, so the plain .. below climbs from SUB to C's root and leaves A in
  // LOGO.
  ASSERT_EQ(dos_select_drive(2), 3);
  EXPECT_EQ(current_directory(0), "SUB");
  EXPECT_EQ(dos_change_directory(".."), 0);
  EXPECT_EQ(current_directory(3), "");
  EXPECT_EQ(current_directory(1), "LOGO");
}

TEST(DosConfigure, ChoosesTheDeepestRootAndRefusesBadTables) {
  TempDrives drives;
  drives.dir("A/LOGO/WORK");
  drives.file("FILE", "");
  // A second way into A/LOGO: a working directory given as VIA/WORK has to come out as LOGO\WORK
  // on A.
  drives.link("VIA", "A/LOGO");
  const std::string tree = drives.root();
  const struct {
    const char* what;
    std::vector<DriveMapping> table;
    std::string cwd;
    const char* error;  // null: accepted
    // Counted from A as 0, so the nested row expects 3 for D: both roots contain LOGO/WORK, and
    // D's lies deeper.
    int drive;
    const char* directory;
  } rows[] = {
      {"nested roots: the deepest holds the directory",
       {{'A', tree + "/A"}, {'D', tree + "/A/LOGO"}},
       tree + "/A/LOGO/WORK",
       nullptr,
       3,
       "WORK"},
      {"the directory is the root", {{'A', tree + "/A"}}, tree + "/A", nullptr, 0, ""},
      {"reached through a link", {{'A', tree + "/A"}}, tree + "/VIA/WORK", nullptr, 0, "LOGO\\WORK"},
      {"lower-case letter", {{'b', tree + "/A"}}, tree + "/A/LOGO", nullptr, 1, "LOGO"},
      {"root is a file", {{'A', tree + "/FILE"}}, tree + "/A", "drive A: ", 0, ""},
      {"root is missing", {{'A', tree + "/NONE"}}, tree + "/A", "drive A: ", 0, ""},
      {"directory in no drive", {{'A', tree + "/A/LOGO"}}, tree, "lies in no mapped drive", 0, ""},
      {"letter mapped twice", {{'A', tree + "/A"}, {'A', tree}}, tree + "/A", "mapped twice", 0, ""},
      {"no drive", {}, tree, "no drive", 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string error;
    const bool ok = dos_configure(row.table, row.cwd, &error);
    // Once this holds, a refused row is known to have an expected error text, so the search below
    // never gets a null pointer.
    ASSERT_EQ(ok, row.error == nullptr) << error;
    if (!ok) {
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      continue;
    }
    EXPECT_EQ(dos_get_current_drive(), row.drive);
    EXPECT_EQ(current_directory(0), row.directory);
  }
}

// The environment of the test program is changed and put back.
class DosEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd = host_cwd();
    // Clears the 26 variables, so that drives set by whoever runs the tests cannot change a
    // result.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string name = std::string("PIKOSEL_DRIVE_") + letter;
      // The value is copied into a string before unsetenv, which may invalidate the pointer from
      // getenv.
      if (const char* value = std::getenv(name.c_str())) saved.emplace_back(name, value);
      unsetenv(name.c_str());
    }
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so the process has left the temporary tree before
    // drives goes away.
    EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
    // Unsetting comes first, as it also removes variables that a test added and that were not
    // there before.
    for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv((std::string("PIKOSEL_DRIVE_") + letter).c_str());
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  }
  std::string saved_cwd;
  std::vector<std::pair<std::string, std::string>> saved;
  TempDrives drives;
};

TEST_F(DosEnvironment, NoVariableMakesTheHostDirectoryDriveA) {
  drives.dir("HERE/LOGO");
  ASSERT_EQ(chdir(drives.host("HERE").c_str()), 0);
  std::string error;
  ASSERT_TRUE(dos_configure_from_environment(&error)) << error;
  // A result of 1 shows that A is the highest letter mapped.
  EXPECT_EQ(dos_select_drive(0), 1);
  EXPECT_EQ(current_directory(1), "");
  EXPECT_EQ(dos_change_directory("LOGO"), 0);
}

TEST_F(DosEnvironment, VariablesMapDrives) {
  drives.dir("A/LOGO");
  drives.dir("C");
  drives.file("F", "");
  setenv("PIKOSEL_DRIVE_A", drives.host("A").c_str(), 1);
  setenv("PIKOSEL_DRIVE_C", drives.host("C").c_str(), 1);
  setenv("PIKOSEL_DRIVE_B", "", 1);  // empty counts as unset
  ASSERT_EQ(chdir(drives.host("A/LOGO").c_str()), 0);
  std::string error;
  ASSERT_TRUE(dos_configure_from_environment(&error)) << error;
  // B has an empty variable, so selecting it changes nothing, while C still brings the count to 3.
  EXPECT_EQ(dos_select_drive(1), 3);
  EXPECT_EQ(dos_get_current_drive(), 0);
  EXPECT_EQ(current_directory(1), "LOGO");

  // The root of the tree lies above both mapped directories, so neither drive contains it.
  ASSERT_EQ(chdir(drives.root().c_str()), 0);
  EXPECT_FALSE(dos_configure_from_environment(&error));
  EXPECT_NE(error.find("lies in no mapped drive"), std::string::npos) << error;

  // The working directory is still outside the drives, yet the message must name the variable
  // whose root is a file.
  setenv("PIKOSEL_DRIVE_D", drives.host("F").c_str(), 1);
  EXPECT_FALSE(dos_configure_from_environment(&error));
  EXPECT_NE(error.find("PIKOSEL_DRIVE_D="), std::string::npos) << error;
}

}  // namespace
