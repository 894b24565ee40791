// The driver's small helpers on temporary drives: the start directory as
// recorded, the change to a path, and the two ways of a fatal stop.
#include <string>

#include <gtest/gtest.h>

#include "common/change_to_path.h"
#include "common/checked_memory.h"
#include "common/state.h"
#include "control/driver_fixture.h"
#include "control/main_driver.h"
#include "platform/dos/dos.h"
#include "platform/testing.h"
#include "support/temp_drives.h"

namespace {

struct StartCase {
  const char* name;
  const char* host_cwd;  // inside the tree; drive A is "A", drive C is "C"
  const char* start_drive;
  const char* start_dir;
};

const StartCase START_CASES[] = {
    {"root of drive A", "A", "A:", "A:\\"},
    {"one level", "A/LOGO", "A:", "A:\\logo\\"},
    {"two levels, capitals lowered", "A/LOGO/Work", "A:", "A:\\logo\\work\\"},
    {"another drive", "C/GAMES", "C:", "C:\\games\\"},
    // ア is 83 41 and カ is 83 4A: trail bytes that are no capitals.
    {"Japanese names stay whole", "A/\xe3\x82\xa2\xe3\x82\xab", "A:", "A:\\\x83\x41\x83\x4a\\"},
};

TEST(StartDirectory, RecordsDriveAndLowerCaseDirectory) {
  for (const StartCase& row : START_CASES) {
    SCOPED_TRACE(row.name);
    reset_global_state();
    TempDrives tree;
    tree.dir("A/LOGO/Work");
    tree.dir("A/\xe3\x82\xa2\xe3\x82\xab");
    tree.dir("C/GAMES");
    tree.map('A', "A");
    tree.map('C', "C");
    tree.start(row.host_cwd);

    capture_start_directory();

    EXPECT_STREQ(g_state.start_drive, row.start_drive);
    EXPECT_STREQ(g_state.start_dir, row.start_dir);
    EXPECT_EQ(change_to_path(g_state.start_dir), 0);
  }
}

struct ChangeCase {
  const char* name;
  const char* path;
  int16_t result;
  int drive;          // current drive afterwards
  const char* a_dir;  // current directory of drive A afterwards
  const char* b_dir;  // and of drive B
};

// Drive A starts in \LOGO, drive B at its root.
const ChangeCase CHANGE_CASES[] = {
    {"directory with closing backslash", "A:\\logo\\work\\", 0, 0, "LOGO\\WORK", ""},
    {"root with backslash", "A:\\", 0, 0, "", ""},
    {"drive alone means its root", "A:", 0, 0, "", ""},
    {"lower-case drive letter", "b:\\tools\\", 0, 1, "LOGO", "TOOLS"},
    {"missing directory: the drive stays selected", "B:\\missing\\", -1, 1, "LOGO", ""},
    {"unmapped drive changes nothing", "Q:\\", -1, 0, "LOGO", ""},
    {"a file is no directory", "A:\\logo\\kame.lg\\", -1, 0, "LOGO", ""},
    {"empty text", "", -1, 0, "LOGO", ""},
};

TEST(ChangeToPath, SelectsDriveAndChangesDirectory) {
  for (const ChangeCase& row : CHANGE_CASES) {
    SCOPED_TRACE(row.name);
    TempDrives tree;
    tree.dir("A/LOGO/WORK");
    tree.file("A/LOGO/KAME.LG", "fd 10\r\n");
    tree.dir("B/TOOLS");
    tree.map('A', "A");
    tree.map('B', "B");
    tree.start("A/LOGO");

    EXPECT_EQ(change_to_path(row.path), row.result);

    char dir[80];
    EXPECT_EQ(dos_get_current_drive(), row.drive);
    ASSERT_EQ(dos_get_current_directory(1, dir), 0);
    EXPECT_STREQ(dir, row.a_dir);
    ASSERT_EQ(dos_get_current_directory(2, dir), 0);
    EXPECT_STREQ(dir, row.b_dir);
  }
}

class FatalStop : public driver_fixture::DriverTest {};

TEST_F(FatalStop, OutOfMemoryWritesItsMessageAndExitsOne) {
  EXPECT_EXIT(check_allocated(nullptr), ::testing::ExitedWithCode(1), "");
  int value = 0;
  check_allocated(&value);
  EXPECT_EQ(test_platform::bytes(), "");
}

}  // namespace
