// Start-up and the key loop, run in the test process: which first list the
// command line and the hand-over file give, what each key does, and how
// RETURN and ESC end the loop.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "control/driver_fixture.h"
#include "control/main_driver.h"
#include "platform/codeset/sjis.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

using driver_fixture::KEY_A;
using driver_fixture::KEY_HOME;
using driver_fixture::KEY_SHIFT_F1;
using driver_fixture::Step;

// Not in name order: the list comes out sorted, so A.LG is index 0, B.LG 1 and C.LG 2.
const std::vector<std::string> ABC = {"b.lg", "a.lg", "c.lg"};
// A hand-over record: its first line is the source mode, its second the directory to resume. No
// row creates A:\gone, so resuming it fails.
const std::string GONE_DIRECTORY = ";1\r\n;A:\\gone\\\r\n";

struct Journey {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> files;  // in A:\LOGO; "x/" is a directory
  std::optional<std::string> hand_over;
  // Leftover input fails the row. Once the script is used up, a key read returns ESC.
  std::vector<Step> input;
  RunEnd end;
  std::string picked;  // for RunEnd::pick
  // Mode the run ends in: 0 for the start directory, 1 for a named directory, 2 for drives. In
  // mode 0 a listed file is picked by its bare name, in 1 and 2 with its path, as in A.LG against
  // A:\LOGO\A.LG.
  int16_t source_mode;
};

// Takes files by value, so the shared ABC is extended in a copy and other rows still see three
// files.
std::vector<std::string> with(std::vector<std::string> files, const std::vector<std::string>& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// Rows use ABC and GONE_DIRECTORY while being built, so both must stay defined above. The arrows
// row goes 0, 1, 2, 1 and picks B.LG. The 64 numbered files run from F00 to F63 and a page holds
// 63, so the second page has F63 alone: f4 reaches it, and so does f5 by wrapping. In edit mode
// entry 0 is the new-file entry and A.LG follows at 1, except when the list comes from recorded
// drives.
const Journey JOURNEYS[] = {
    {"RETURN picks the first file", {}, ABC, std::nullopt, {scan::enter}, RunEnd::pick, "A.LG", 0},
    {"arrows move the highlight",
     {},
     ABC,
     std::nullopt,
     {scan::right, scan::right, scan::left, scan::enter},
     RunEnd::pick,
     "B.LG",
     0},
    {"keys outside the table are dropped",
     {},
     ABC,
     std::nullopt,
     {KEY_A, KEY_HOME, KEY_SHIFT_F1, scan::enter},
     RunEnd::pick,
     "A.LG",
     0},
    {"f4 turns to the next page",
     {},
     driver_fixture::numbered_files(64),
     std::nullopt,
     {scan::f4, scan::enter},
     RunEnd::pick,
     "F63.LG",
     0},
    {"ROLL UP then ROLL DOWN come back",
     {},
     driver_fixture::numbered_files(64),
     std::nullopt,
     {scan::roll_up, scan::roll_down, scan::right, scan::enter},
     RunEnd::pick,
     "F01.LG",
     0},
    {"f5 from the first page wraps to the last",
     {},
     driver_fixture::numbered_files(64),
     std::nullopt,
     {scan::f5, scan::enter},
     RunEnd::pick,
     "F63.LG",
     0},
    {"ESC without a hand-over file", {}, ABC, std::nullopt, {scan::esc}, RunEnd::leave_unwritten, "", 0},
    {"ESC with a hand-over file", {}, ABC, ";0\r\n;\r\n", {scan::right, scan::esc}, RunEnd::leave, "", 0},
    {"edit mode: a new file is named",
     {"-e"},
     ABC,
     std::nullopt,
     {scan::enter, std::string("memo")},
     RunEnd::pick,
     "A:\\logo\\memo.lg",
     0},
    {"edit mode: the first file follows the new-file entry",
     {"/E"},
     ABC,
     std::nullopt,
     {scan::right, scan::enter},
     RunEnd::pick,
     "A.LG",
     0},
    {"load mode, no LOGO file: the blank entry is handed over",
     {},
     {"notes.txt", "sub.lg/"},
     std::nullopt,
     {scan::enter},
     RunEnd::pick,
     "        ",
     0},
    {"only the system names count as no file",
     {},
     {"startup.lg", "basic.lg", "normal.lg", "advanced.lg"},
     std::nullopt,
     {scan::enter},
     RunEnd::pick,
     "        ",
     0},
    // The bad-path screen of the recorded directory takes the first key.
    {"no list: RETURN and ESC do nothing until f1 lists",
     {},
     ABC,
     GONE_DIRECTORY,
     {KEY_A, scan::enter, scan::esc, scan::down, scan::f1, scan::right, scan::enter},
     RunEnd::pick,
     "B.LG",
     0},
    {"no list and no more input: leave without writing",
     {},
     ABC,
     GONE_DIRECTORY,
     {KEY_A},
     RunEnd::leave_unwritten,
     "",
     1},
    {"'.' overrides the recorded directory", {"."}, ABC, GONE_DIRECTORY, {scan::enter}, RunEnd::pick, "A.LG", 0},
    {"a directory argument is listed",
     {"a:/logo/work"},
     with(ABC, {"work/", "work/x.lg"}),
     std::nullopt,
     {scan::enter},
     RunEnd::pick,
     "a:\\logo\\work\\X.LG",
     1},
    {"the recorded directory is resumed",
     {},
     with(ABC, {"work/", "work/x.lg"}),
     ";1\r\n;A:\\logo\\work\\\r\n",
     {scan::enter},
     RunEnd::pick,
     "A:\\logo\\work\\X.LG",
     1},
    {"edit mode, recorded drives: entry 0 is a file",
     {"-e"},
     ABC,
     ";2\r\n;A\r\n",
     {scan::enter},
     RunEnd::pick,
     "A:\\LOGO\\A.LG",
     2},
    {"a directory argument too long for a path is no directory",
     {"a:\\logo\\" + std::string(90, 'w')},
     ABC,
     ";0\r\n;\r\n",
     {KEY_A, scan::enter, scan::f1, scan::enter},
     RunEnd::pick,
     "A.LG",
     0},
};

class KeyLoop : public driver_fixture::DriverTest {};

TEST_F(KeyLoop, JourneysEndAsTheKeysSay) {
  for (const Journey& row : JOURNEYS) {
    SCOPED_TRACE(row.name);
    fresh_start();
    add_files(row.files);
    if (row.hand_over) drives().file("A/LOGO/TEMP.$$$", *row.hand_over);
    start(row.args);
    // The whole script has to be queued now: nothing can be typed while run_key_loop is running.
    driver_fixture::push_input(row.input);
    DriverVars vars;

    start_up(argc(), argv(), &vars);
    RunEnd end = run_key_loop(&vars);

    EXPECT_EQ(end, row.end);
    if (row.end == RunEnd::pick) {
      EXPECT_EQ(std::string(vars.picked_path), row.picked);
    }
    // Covers failed choices too: a recorded directory that cannot be listed leaves mode 1, and f1
    // then brings it back to 0.
    EXPECT_EQ(g_state.source_mode, row.source_mode);
    EXPECT_EQ(test_platform::pending_input(), 0u);
    // The loop itself writes nothing; only finish_run does.
    if (row.hand_over) {
      EXPECT_EQ(drives().read("A/LOGO/TEMP.$$$"), *row.hand_over);
    } else {
      EXPECT_FALSE(drives().exists("A/LOGO/TEMP.$$$"));
    }
  }
}

TEST_F(KeyLoop, StartUpHidesCursorAndKeyLineAndClearsInWhite) {
  add_files(ABC);
  start({});
  DriverVars vars;

  start_up(argc(), argv(), &vars);

  const std::string& bytes = test_platform::bytes();
  // Hide the function key line, hide the cursor, select white, clear the screen. The opening bytes
  // are compared as one string, so the order counts, with the colour set before the clear.
  const std::string opening = "\x1b[>1h\x1b[>5h\x1b[37m\x1b[2J";
  EXPECT_EQ(bytes.substr(0, opening.size()), opening);
  const ScreenModel& screen = test_platform::screen();
  EXPECT_TRUE(screen.function_line_hidden());
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_STREQ(g_state.start_dir, "A:\\logo\\");
  EXPECT_STREQ(vars.hand_over_path, "A:\\logo\\TEMP.$$$");
  EXPECT_STREQ(vars.catalogue_path, "TITLE.DAT");
  // Indexes count from 0, so three files end at 2, and on a single page the last slot is the same
  // number.
  EXPECT_EQ(vars.last_index, 2);
  EXPECT_EQ(vars.page_last_slot, 2);
  EXPECT_EQ(vars.current_index, 0);
}

TEST_F(KeyLoop, HighlightAndInformationFollowTheCursor) {
  add_files({"kame.lg", "tori.lg"});
  // The second record has a tab and a name in lower case without extension, and must still be
  // found for TORI.LG.
  drives().file("A/LOGO/TITLE.DAT", "KAME.LG  " + std::string(SJ("かめの歩み")) + "\r\ntori\tbird\r\n");
  start({});
  driver_fixture::push_input({scan::right, scan::esc});
  DriverVars vars;

  start_up(argc(), argv(), &vars);
  ASSERT_EQ(run_key_loop(&vars), RunEnd::leave_unwritten);

  const ScreenModel& screen = test_platform::screen();
  EXPECT_EQ(vars.current_index, 1);
  // Cells are 11 columns apart from column 2, so slot 1 is at 13. The old cell has to lose its
  // highlight.
  EXPECT_FALSE(screen.cell(2, 5).reverse);
  EXPECT_TRUE(screen.cell(13, 5).reverse);
  EXPECT_EQ(screen.text_utf8(13, 5, 8), "TORI    ");
  EXPECT_EQ(screen.text_utf8(2, 3, 4), "bird");
  EXPECT_EQ(screen.text_utf8(2, 2, 15), "A:\\logo\\tori.lg");
  EXPECT_EQ(screen.bell_count(), 0);
}

TEST_F(KeyLoop, CancelledNewNameRedrawsKeyBar) {
  add_files(ABC);
  start({"-e"});
  // RETURN on the new-file entry opens the prompt, three blanks count as an empty answer and
  // cancel it, and ESC then ends the loop.
  driver_fixture::push_input({scan::enter, std::string("   "), scan::esc});
  DriverVars vars;

  start_up(argc(), argv(), &vars);
  // Copied before the loop runs, since the prompt is written over this row.
  std::string key_bar = test_platform::screen().row_utf8(23);
  ASSERT_EQ(run_key_loop(&vars), RunEnd::leave_unwritten);

  EXPECT_EQ(vars.current_index, 0);
  EXPECT_EQ(test_platform::screen().row_utf8(23), key_bar);
  EXPECT_FALSE(test_platform::screen().cursor_visible());
}

}  // namespace
