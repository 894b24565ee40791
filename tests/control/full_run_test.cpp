// Whole runs of the selector in a child process: the hand-over file each
// ending leaves on disk, the exit status, the last bytes of the shut-down
// and the directory that is current at the end.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/driver_fixture.h"
#include "control/main_driver.h"
#include "platform/codeset/sjis.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

using driver_fixture::Step;

// Made before the child starts: at exit, statics first built by the run
// itself are already gone.
std::string write_failure_message;

// What the child shows of itself at exit, for the death-test regex: the
// last console bytes (ESC, BEL, LF spelt out) and the current directory.
void report_at_exit() {
  const std::string& bytes = test_platform::bytes();
  std::string tail;
  for (unsigned char byte : bytes.substr(bytes.size() > 48 ? bytes.size() - 48 : 0)) {
    if (byte == 0x1b) {
      tail += "ESC";
    } else if (byte == 0x07) {
      tail += "BEL";
    } else if (byte == '\n') {
      tail += "LF";
    } else if (byte >= 0x20 && byte < 0x7f) {
      tail += static_cast<char>(byte);
    } else {
      tail += '.';
    }
  }
  char dir[80] = "";
  dos_get_current_directory(DOS_CURRENT_DRIVE, dir);
  std::fprintf(stderr, "TAIL=%s|CWD=%c:\\%s|MESSAGES=%d|\n", tail.c_str(), 'A' + dos_get_current_drive(), dir,
               bytes.find(write_failure_message) != std::string::npos ? 1 : 0);
}

const char SHUT_DOWN_TAIL[] = "ESC\\[>5lESC\\[mESC\\[>1lESC\\[24;1H\\|";
const char FATAL_TAIL[] = "LFBELESC\\[>5lESC\\[m\\|";

struct FullRun {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> hand_over_before;
  bool hand_over_is_directory;
  std::vector<Step> input;
  int status;
  std::optional<std::string> hand_over_after;
  std::string stderr_pattern;
};

const std::string PROCEDURE_B = ";0\r\n;\r\nto startup\r\n   load B.LG\r\n   setfile B.LG\r\nend\r\n";
const std::string RECORD_WORK = ";1\r\n;A:\\logo\\work\\\r\n";

const FullRun FULL_RUNS[] = {
    {"RETURN hands over the picked file",
     {},
     std::nullopt,
     false,
     {scan::right, scan::enter},
     0,
     PROCEDURE_B,
     std::string("TAIL=[^|]*") + SHUT_DOWN_TAIL + "CWD=A:\\\\LOGO\\|"},
    {"ESC rewrites an existing file with the record alone",
     {},
     RECORD_WORK + "to startup\r\n   load A:\\LOGO\\work\\X.LG\r\n   setfile A:\\LOGO\\work\\X.LG\r\nend\r\n",
     false,
     {scan::esc},
     0,
     RECORD_WORK,
     std::string("TAIL=[^|]*") + SHUT_DOWN_TAIL + "CWD=A:\\\\LOGO\\|"},
    {"ESC without a file writes nothing",
     {},
     std::nullopt,
     false,
     {scan::esc},
     0,
     std::nullopt,
     std::string("TAIL=[^|]*") + SHUT_DOWN_TAIL},
    {"a new file in edit mode",
     {"-e"},
     std::nullopt,
     false,
     {scan::enter, std::string("memo")},
     0,
     ";0\r\n;\r\nto startup\r\n   edit A:\\logo\\memo.lg\r\n   setfile A:\\logo\\memo.lg\r\nend\r\n",
     std::string("TAIL=[^|]*") + SHUT_DOWN_TAIL},
    {"a typed directory, then RETURN: the start directory is current again",
     {},
     std::nullopt,
     false,
     {scan::f2, std::string("work"), scan::enter},
     0,
     RECORD_WORK + "to startup\r\n   load A:\\LOGO\\work\\X.LG\r\n   setfile A:\\LOGO\\work\\X.LG\r\nend\r\n",
     std::string("TAIL=[^|]*") + SHUT_DOWN_TAIL + "CWD=A:\\\\LOGO\\|"},
    {"input ends while there is no list",
     {},
     ";1\r\n;A:\\gone\\\r\n",
     false,
     {},
     0,
     ";1\r\n;A:\\gone\\\r\n",
     std::string("TAIL=[^|]*") + SHUT_DOWN_TAIL},
    {"the hand-over file cannot be written",
     {},
     std::nullopt,
     true,
     {scan::enter},
     1,
     std::nullopt,
     std::string("TAIL=[^|]*") + FATAL_TAIL + "CWD=[^|]*\\|MESSAGES=1\\|"},
};

class FullRunTest : public driver_fixture::DriverTest {};

TEST_F(FullRunTest, EachEndingLeavesItsFileAndStatus) {
  // The child is forked, so it runs on the tree made here.
  GTEST_FLAG_SET(death_test_style, "fast");
  write_failure_message =
      std::string(SJ("テンポラリファイルの作成ができません。")) + "\n" + SJ("動作を終了します。") + "\n";
  for (const FullRun& row : FULL_RUNS) {
    SCOPED_TRACE(row.name);
    fresh_start();
    add_files({"b.lg", "a.lg", "work/", "work/x.lg"});
    if (row.hand_over_before) drives().file("A/LOGO/TEMP.$$$", *row.hand_over_before);
    if (row.hand_over_is_directory) drives().dir("A/LOGO/TEMP.$$$");
    start(row.args);

    EXPECT_EXIT(
        {
          driver_fixture::push_input(row.input);
          std::atexit(report_at_exit);
          pikosel_main(argc(), argv());
        },
        ::testing::ExitedWithCode(row.status), row.stderr_pattern);

    if (row.hand_over_is_directory) {
      EXPECT_TRUE(drives().list("A/LOGO/TEMP.$$$").empty());
    } else if (row.hand_over_after) {
      EXPECT_EQ(drives().read("A/LOGO/TEMP.$$$"), *row.hand_over_after);
    } else {
      EXPECT_FALSE(drives().exists("A/LOGO/TEMP.$$$"));
    }
    // Nothing else is left behind in the start directory.
    std::vector<std::string> expected_names = {"a.lg", "b.lg", "work"};
    if (row.hand_over_before || row.hand_over_after || row.hand_over_is_directory) {
      expected_names.insert(expected_names.begin(), "TEMP.$$$");
    }
    EXPECT_EQ(drives().list("A/LOGO"), expected_names);
  }
}

}  // namespace
