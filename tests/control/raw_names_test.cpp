// A start directory unpacked from a PC-98 archive: host names in raw
// Shift-JIS bytes, one of them beside a UTF-8 twin, one in neither
// encoding. The selector lists them under their Japanese names, finds
// their comments, reaches the raw directory through f･2 and the drive
// search, and hands the picked name over in Shift-JIS.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "control/driver_fixture.h"
#include "control/hand_over.h"
#include "control/main_driver.h"
#include "platform/codeset/sjis.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

using driver_fixture::Step;

// Texts of the rows below in Shift-JIS (built before any test runs).
std::string sjis(const char* utf8) { return sjis_literal(utf8); }

// Host names of A:\LOGO; "x/" is a directory.
std::vector<std::string> archive_files() {
  return {
      sjis("かめ.lg"),  // raw bytes, and beside it
      "かめ.lg",        // its UTF-8 twin
      sjis("つる.lg"),
      sjis("ｶｴﾙ.lg"),  // half-width katakana
      "caf\xe9.lg",    // Latin-1: neither encoding
      sjis("図形") + "/", sjis("図形/三角.lg"),
  };
}

// The catalogue, in Shift-JIS as PC-98 material has it.
std::string archive_catalogue() {
  return sjis("つる.LG  つるのうた\r\nｶｴﾙ  かえるのうた\r\nかめ~1.LG  むかしのかめ\r\n三角.LG  さんかくをかく\r\n");
}

std::string without_trailing_blanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string procedure(const std::string& record, const std::string& path) {
  return record + "to startup\r\n   load " + path + "\r\n   setfile " + path + "\r\nend\r\n";
}

struct Journey {
  const char* name;
  std::vector<Step> input;  // ends with the RETURN that picks (a typed line ends in its own)
  const char* location;     // row 2 from column 2 (UTF-8)
  const char* comment;      // row 3 from column 2 (UTF-8)
  std::string hand_over;    // TEMP.$$$ as written (Shift-JIS)
};

const std::string RECORD_START = ";0\r\n;\r\n";

const Journey JOURNEYS[] = {
    {"the neither-name under its alias", {scan::enter}, "A:\\logo\\caf~1.lg", "", procedure(RECORD_START, "CAF~1.LG")},
    {"the raw twin: first alias, its comment",
     {scan::right, scan::enter},
     "A:\\logo\\かめ~1.lg",
     "むかしのかめ",
     procedure(RECORD_START, sjis("かめ~1.LG"))},
    {"the UTF-8 twin: second alias",
     {scan::right, scan::right, scan::enter},
     "A:\\logo\\かめ~2.lg",
     "",
     procedure(RECORD_START, sjis("かめ~2.LG"))},
    {"a raw name as itself",
     {scan::right, scan::right, scan::right, scan::enter},
     "A:\\logo\\つる.lg",
     "つるのうた",
     procedure(RECORD_START, sjis("つる.LG"))},
    {"raw half-width katakana",
     {scan::left, scan::enter},
     "A:\\logo\\ｶｴﾙ.lg",
     "かえるのうた",
     procedure(RECORD_START, sjis("ｶｴﾙ.LG"))},
    // The picked path of a typed directory is the directory DOS made current.
    {"f2 with the raw directory's Japanese name",
     {scan::f2, sjis("図形"), scan::enter},
     "A:\\logo\\図形\\三角.lg",
     "さんかくをかく",
     procedure(";1\r\n" + sjis(";A:\\logo\\図形\\\r\n"), sjis("A:\\LOGO\\図形\\三角.LG"))},
    // The drive search's list is sorted by name: 三角 lies just before ｶｴﾙ, the last.
    {"the drive search walks into the raw directory",
     {scan::f3, std::string("a"), scan::left, scan::left, scan::enter},
     "A:\\logo\\図形\\三角.lg",
     "さんかくをかく",
     procedure(";2\r\n;A\r\n", sjis("A:\\LOGO\\図形\\三角.LG"))},
};

class RawNames : public driver_fixture::DriverTest {};

TEST_F(RawNames, JourneysShowAndHandOverTheShiftJisNames) {
  for (const Journey& row : JOURNEYS) {
    SCOPED_TRACE(row.name);
    fresh_start();
    add_files(archive_files());
    drives().file("A/LOGO/TITLE.DAT", archive_catalogue());
    start({});
    driver_fixture::push_input(row.input);
    DriverVars vars;

    start_up(argc(), argv(), &vars);
    ASSERT_EQ(run_key_loop(&vars), RunEnd::pick);
    const ScreenModel& screen = test_platform::screen();
    EXPECT_EQ(without_trailing_blanks(screen.text_utf8(2, 2, 76)), row.location);
    EXPECT_EQ(without_trailing_blanks(screen.text_utf8(2, 3, 76)), row.comment);

    ASSERT_EQ(write_hand_over_file(vars.hand_over_path, 1, vars.verb, vars.picked_path), 0);
    EXPECT_EQ(drives().read("A/LOGO/TEMP.$$$"), row.hand_over);
  }
}

TEST_F(RawNames, GridShowsTheJapaneseNames) {
  add_files(archive_files());
  start({});
  driver_fixture::push_input({scan::esc});
  DriverVars vars;

  start_up(argc(), argv(), &vars);
  ASSERT_EQ(run_key_loop(&vars), RunEnd::leave_unwritten);

  const ScreenModel& screen = test_platform::screen();
  const char* cells[] = {"CAF~1   ", "かめ~1  ", "かめ~2  ", "つる    ", "ｶｴﾙ     "};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(screen.text_utf8(2 + 11 * i, 5, 8), cells[i]);
  }
  EXPECT_EQ(screen.text_utf8(2 + 11 * 5, 5, 8), "        ");
}

}  // namespace
