/*
 * Runs the drive search over small host trees mapped as DOS drives and checks the resulting list,
 * the screen and the state left behind. A search makes two passes: a count that sizes the entry
 * arrays, then a collect that fills them. Some tests call the passes themselves, and others go
 * through list_drives with saved letters or a typed answer. Input has to be queued before the
 * search runs, and screens are looked up afterwards. The drive letters live in the shared g_state,
 * and the walk moves through DOS directories, so many tests also check that both end up as they
 * should.
 */
#include "sources/drive_search.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/state.h"
#include "common/text.h"
#include "filelist/entry_list.h"
#include "platform/dos/dos.h"
#include "source_test_support.h"
#include "sources/drive_words.h"
#include "support/temp_drives.h"

namespace {

// Screen columns of a text of the system: one per Shift-JIS byte.
int columns(const char* utf8) { return static_cast<int>(sjis(utf8).size()); }

// The list holds drive numbers counted from 0 for A and ends at a negative number. The slot bound
// is tested first, so a list that fills all slots without an end mark is not read past its end.
std::string drive_letters() {
  std::string letters;
  for (int i = 0; i < DRIVE_SLOTS && g_state.drive_list[i] >= 0; ++i) {
    letters += static_cast<char>('A' + g_state.drive_list[i]);
  }
  return letters;
}

// An end mark in slot 0 empties the list before the letters are added, so nothing remains of an
// earlier search.
void set_drive_list(const std::string& letters) {
  g_state.drive_list[0] = DRIVE_END;
  for (char letter : letters) add_drive(letter);
}

// Drives A (current, \LOGO), B (a tree), C (no LOGO file), E (empty); D is
// below the highest letter E but not mapped.
class DriveSearch : public ::testing::Test {
 protected:
  void TearDown() override { release_source_test(); }

  void SetUp() override {
    reset_source_test();
    drives.file("A/LOGO/KAME.LG");
    drives.file("B/NAME.LG");
    drives.file("B/RO.LG");
    // Write protection must not hide a file: RO.LG is expected in B_TREE.
    drives.chmod("B/RO.LG", 0444);
    // STARTUP.LG here and BASIC.LG below match the extension but are missing from B_TREE: the
    // search has to leave these two names out.
    drives.file("B/STARTUP.LG");
    drives.file("B/TITLE.DAT");
    drives.file("B/NOTES.TXT");
    drives.file("B/LOGO/NAME.LG");
    drives.file("B/LOGO/BASIC.LG");
    drives.file("B/LOGO/TURTLE/SQUARE.LG");
    // Neither INNER.LG may be listed, since the walk enters no directory with an extension and
    // none whose name begins with a dot.
    drives.file("B/DIR.EXT/INNER.LG");
    drives.file("B/.hidden/INNER.LG");
    drives.file("C/X/NOTES.TXT");
    drives.dir("E");
    for (char letter : {'A', 'B', 'C', 'E'}) drives.map(letter, std::string(1, letter));
    drives.start("A/LOGO");
  }

  // Drive numbers here count from 1 for A, with 0 for the current drive, unlike
  // dos_get_current_drive, which gives 0 for A. The result has no drive letter and no leading
  // backslash, as in LOGO\TURTLE.
  static std::string directory_of(int drive_number) {
    char dir[LINE_SIZE] = "";
    dos_get_current_directory(drive_number, dir);
    return dir;
  }

  // Null for saved brings up the prompt, while a string of letters is searched without asking. The
  // indices are kept in the fixture, so a second call in the same test starts from the list the
  // first one left.
  int16_t run(const char* saved) {
    // With last_index at -1 there is no list and entry_paths must not be read, so an empty path
    // stands for the highlighted one.
    const char* highlighted = last_index >= 0 ? g_state.entry_paths[current_index] : "";
    current_index = list_drives(saved, &current_index, &page_last_slot, &last_index, highlighted);
    return current_index;
  }

  // Sorted by full path, so a test can compare what was found without depending on the order on
  // screen. A last_index of -1 gives an empty result.
  std::vector<std::string> listed_paths() const {
    std::vector<std::string> paths;
    for (int i = 0; i <= last_index; ++i) paths.push_back(entry_path(i));
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TempDrives drives;
  int16_t current_index = 0;
  int16_t page_last_slot = -1;
  int16_t last_index = -1;
};

// Kept in sorted order because it is compared directly with listed_paths; a test that appends to a
// copy must sort it again.
const std::vector<std::string> B_TREE = {"B:\\LOGO\\NAME.LG", "B:\\LOGO\\TURTLE\\SQUARE.LG", "B:\\NAME.LG",
                                         "B:\\RO.LG"};

TEST_F(DriveSearch, WalkCountsAndCollectsTheWholeTreeInWalkOrder) {
  // Moves drive B away from its root, to show that the walk still covers the whole drive and
  // afterwards returns to this directory.
  ASSERT_EQ(dos_change_directory("B:\\LOGO"), 0);
  // Starts at -1 so that the 0 expected below must have been written by the count.
  int16_t error_flag = -1;
  char line[DRIVE_LINE_SIZE] = "b";
  int16_t word_end = cut_drive_words(line);
  int16_t count = count_drive_entries(word_end, &error_flag);
  EXPECT_EQ(error_flag, 0);
  ASSERT_EQ(count, 4);

  free_entries(0);
  // Four files need slots 0 to 4, the last of them for the new-file entry that is checked after
  // the loop.
  allocate_entry_arrays(count);
  collect_drive_entries(word_end, &error_flag);
  // Walk order takes a directory's own files before it goes down: the two in the root, then LOGO,
  // then LOGO\TURTLE.
  const char* expected[] = {"B:\\NAME.LG", "B:\\RO.LG", "B:\\LOGO\\NAME.LG", "B:\\LOGO\\TURTLE\\SQUARE.LG"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entry_path(i), expected[i]);
  }
  EXPECT_EQ(entry_path(4), NEW_FILE_TEXT);
  EXPECT_EQ(drive_letters(), "B");
  // The current drive and the walked drive's own directory are put back.
  EXPECT_EQ(dos_get_current_drive(), 0);
  EXPECT_EQ(directory_of(1), "LOGO");
  EXPECT_EQ(directory_of(2), "LOGO");
}

TEST_F(DriveSearch, DirectoriesWithOtherAttributesAreNotWalked) {
  drives.file("B/ARCH/IN.LG");
  drives.file("B/SECRET.LG");
  // In DOS attribute bits 0x30 is a directory with the archive bit and 0x22 a hidden file with the
  // archive bit. The length 4 leaves out the terminating zero.
  if (setxattr(drives.host("B/ARCH").c_str(), "user.DOSATTRIB", "0x30", 4, 0) != 0 ||
      setxattr(drives.host("B/SECRET.LG").c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0) {
    GTEST_SKIP() << "the file system takes no user extended attributes";
  }
  run("B");
  EXPECT_EQ(listed_paths(), B_TREE);
}

TEST_F(DriveSearch, DirectoryThatCannotBeEnteredIsSkipped) {
  // Seven names of 8 bytes and 6 separators make 62 bytes, which fits the limit of 63, so DEEP.LG
  // is found. An eighth name makes 71, and its TOODEEP.LG must be missing.
  const std::string seven = "B/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG";
  drives.file(seven + "/DEEP.LG");
  // Its DOS path would pass the 63 bytes that a current directory can have.
  drives.file(seven + "/HHHHHHHH/TOODEEP.LG");
  run("B");
  std::vector<std::string> expected = B_TREE;
  expected.push_back("B:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\DEEP.LG");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed_paths(), expected);
}

// Links between directories: each host directory is walked once, in walk
// order, through the first name that reaches it; a link to a directory not
// yet walked is followed.
TEST_F(DriveSearch, LinkedDirectoriesAreWalkedOnce) {
  struct Row {
    const char* name;
    // The link is named from F, but its target is read from the directory that holds the link,
    // hence the leading ../ in most rows.
    std::vector<std::pair<std::string, std::string>> links;  // link, target
    std::vector<std::string> expected;
    const char* more_file;  // a file beyond F/P/P.LG, F/Q/Q.LG and F/R/R.LG
  };
  // In the first row the walk enters P, reaches Q through P\1 and lists Q.LG there. P\2, the links
  // back to P and later F:\Q itself lead to directories already walked and add nothing, which
  // leaves only R to follow.
  const Row rows[] = {
      {"siblings linked to each other",
       {{"P/1", "../Q"}, {"P/2", "../Q"}, {"Q/1", "../P"}, {"Q/2", "../P"}},
       {"F:\\P\\1\\Q.LG", "F:\\P\\P.LG", "F:\\R\\R.LG"},
       nullptr},
      {"a ring of three",
       {{"P/N", "../Q"}, {"Q/N", "../R"}, {"R/N", "../P"}},
       {"F:\\P\\N\\N\\R.LG", "F:\\P\\N\\Q.LG", "F:\\P\\P.LG"},
       nullptr},
      {"a diamond: two links to one directory",
       {{"A1", "R"}, {"A2", "R"}},
       {"F:\\A1\\R.LG", "F:\\P\\P.LG", "F:\\Q\\Q.LG"},
       nullptr},
      {"a link to a directory walked later by its own name",
       {{"P/LATE", "../R/S"}},
       {"F:\\P\\LATE\\S.LG", "F:\\P\\P.LG", "F:\\Q\\Q.LG", "F:\\R\\R.LG"},
       "F/R/S/S.LG"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A tree for each row keeps the links of one row out of the walk of the next.
    TempDrives tree;
    for (const char* file : {"F/P/P.LG", "F/Q/Q.LG", "F/R/R.LG"}) tree.file(file);
    if (row.more_file != nullptr) tree.file(row.more_file);
    for (const auto& [link, target] : row.links) tree.link("F/" + link, target);
    tree.map('F', "F");
    tree.start("F");
    set_drive_list("F");
    int16_t error_flag = -1;
    char line[DRIVE_LINE_SIZE] = "f";
    const int16_t word_end = cut_drive_words(line);
    const int16_t count = count_drive_entries(word_end, &error_flag);
    ASSERT_EQ(error_flag, 0);
    // last_index still describes the previous row's list, or is -1 in the first row, so that list
    // is freed before new arrays are allocated. It then takes count, the slot of the new-file
    // entry, one past the last file.
    free_entries(last_index);
    last_index = count;
    allocate_entry_arrays(count);
    collect_drive_entries(word_end, &error_flag);
    // Both passes agree: the new-file entry comes right after the files.
    EXPECT_EQ(entry_path(count), NEW_FILE_TEXT);
    std::vector<std::string> listed;
    for (int i = 0; i < count; ++i) listed.push_back(entry_path(i));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, row.expected);
  }
}

TEST_F(DriveSearch, SuccessListsEveryDriveAndPutsEveryPlaceBack) {
  drives.file("C/X/TREE.LG");
  drives.file("C/X/NAME.LG");
  ASSERT_EQ(dos_change_directory("B:\\LOGO\\TURTLE"), 0);
  ASSERT_EQ(dos_change_directory("C:\\X"), 0);
  g_state.edit_mode = EDIT_MODE;
  current_index = 3;
  // Small letters, colons and extra blanks are all accepted, and the drives are kept in the order
  // typed, CB rather than BC.
  test_platform::push_line(" c:  b ");
  EXPECT_EQ(run(nullptr), 0);

  EXPECT_EQ(g_state.source_mode, SOURCE_SPECIFIED_DRIVES);
  EXPECT_EQ(drive_letters(), "CB");
  std::vector<std::string> expected = B_TREE;
  expected.push_back("C:\\X\\NAME.LG");
  expected.push_back("C:\\X\\TREE.LG");
  std::sort(expected.begin(), expected.end());
  // Edit mode too: the drive search offers no new-file entry.
  EXPECT_EQ(listed_paths(), expected);
  // Four files from B and two from C fill slots 0 to 5; the new-file entry would have made it 6.
  ASSERT_EQ(last_index, 5);
  EXPECT_EQ(page_last_slot, 5);
  EXPECT_EQ(g_state.page_index, 0);
  EXPECT_EQ(g_state.cursor_col, 2);
  EXPECT_EQ(g_state.cursor_row, 5);
  // The same name in two directories: both are listed, side by side.
  EXPECT_EQ(g_state.entry_names[1], std::string("NAME.LG"));
  EXPECT_EQ(g_state.entry_names[2], std::string("NAME.LG"));

  EXPECT_EQ(dos_get_current_drive(), 0);
  EXPECT_EQ(directory_of(1), "LOGO");
  EXPECT_EQ(directory_of(2), "LOGO\\TURTLE");
  EXPECT_EQ(directory_of(3), "X");
}

TEST_F(DriveSearch, PromptNamesTheHighestLetter) {
  // The empty answer cancels, so the run ends after one prompt and the screen can be checked.
  test_platform::push_line("");
  run(nullptr);
  auto shown = screen_after("指定ドライブ中の全ディレクトリのピコタファイルを表示します。");
  ASSERT_NE(shown, nullptr);
  for (const auto& [row, text] : {std::pair{23, "指定ドライブ中の全ディレクトリのピコタファイルを表示します。"},
                                  std::pair{24, "(A-E)を指定して下さい。（中止はﾘﾀｰﾝ） ﾄﾞﾗｲﾌﾞ= "}}) {
    EXPECT_EQ(shown->text_utf8(9, row, columns(text)), text);
  }
  EXPECT_TRUE(shown->cursor_visible());
}

TEST_F(DriveSearch, CancelLeavesListAndDriveListAsTheyWere) {
  run("B");
  ASSERT_EQ(last_index, 3);
  current_index = 2;
  const std::string path_before = entry_path(2);
  // The four ways to cancel are an empty line, blanks and a tab, the Shift-JIS full-width space 81
  // 40, and no line queued at all, which reads as end of input.
  for (const char* answer : {"", " \t ", "\x81\x40", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(answer ? answer : "end of input");
    if (answer) test_platform::push_line(answer);
    // The return value is the index that was current before the prompt, so the highlight does not
    // move.
    EXPECT_EQ(run(nullptr), 2);
    EXPECT_EQ(last_index, 3);
    EXPECT_EQ(entry_path(2), path_before);
    EXPECT_EQ(drive_letters(), "B");
    EXPECT_EQ(g_state.source_mode, SOURCE_SPECIFIED_DRIVES);
  }
}

TEST_F(DriveSearch, BadSpecificationShowsTheErrorAndAsksAgain) {
  run("B");
  current_index = 1;
  test_platform::use_test_console();
  // Input is used up in this order: the bad answer, a key for the error message, then the empty
  // line that cancels the second prompt.
  test_platform::push_line("A Q");
  test_platform::push_keys({0x10});
  test_platform::push_line("");
  EXPECT_EQ(run(nullptr), 1);
  // A in the rejected line is a good letter, yet it must not stay behind in the drive list.
  EXPECT_EQ(drive_letters(), "B");
  EXPECT_EQ(last_index, 3);
  EXPECT_EQ(times_written("ﾄﾞﾗｲﾌﾞ= "), 2);
  auto shown = screen_after("【ドライブの指定に誤りがあります】");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->bell_count(), 1);
  EXPECT_EQ(shown->text_utf8(23, 0, 34), "【ドライブの指定に誤りがあります】");
  EXPECT_EQ(shown->cell(23, 0).color, 33);
  EXPECT_EQ(shown->text_utf8(26, 2, 28), "＜ 何かキーを押して下さい ＞");

  // After the error a good answer searches as asked.
  test_platform::use_test_console();
  // The same bad start, now followed by a valid answer: the search runs for B alone and the index
  // goes to 0.
  test_platform::push_line("A Q");
  test_platform::push_keys({0x10});
  test_platform::push_line("b");
  EXPECT_EQ(run(nullptr), 0);
  EXPECT_EQ(drive_letters(), "B");
  EXPECT_EQ(times_written("ドライブ B を探索中"), 1);
}

TEST_F(DriveSearch, SavedLettersThatAreBadLeadToThePrompt) {
  // Queued before the run because bad saved letters wait for a key at the error and then ask; an
  // empty line ends that prompt. That no input is pending at the end shows both were used.
  test_platform::push_keys({0x10});
  test_platform::push_line("");
  EXPECT_EQ(run("BQ"), 0);
  EXPECT_EQ(last_index, -1);
  EXPECT_EQ(times_written("【ドライブの指定に誤りがあります】"), 1);
  EXPECT_EQ(times_written("ﾄﾞﾗｲﾌﾞ= "), 1);
  EXPECT_EQ(test_platform::pending_input(), 0u);
  EXPECT_EQ(drive_letters(), "");
}

TEST_F(DriveSearch, AllTwentySixSavedLettersReadBack) {
  // Mapping Z raises the highest letter from E to Z, so the whole alphabet passes the letter
  // check, although most of its drives are not mapped.
  drives.dir("Z");
  drives.map('Z', "Z");
  drives.start("A/LOGO");
  std::string alphabet;
  for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
  EXPECT_EQ(run(alphabet.c_str()), 0);
  EXPECT_EQ(drive_letters(), alphabet);
  std::vector<std::string> expected = B_TREE;
  expected.push_back("A:\\LOGO\\KAME.LG");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed_paths(), expected);
}

TEST_F(DriveSearch, DriveThatCannotBeSelectedWalksNothing) {
  // D passes the letter check because it lies below E, and fails only when it is to be selected.
  // The search must then skip it rather than walk whichever drive is still current.
  EXPECT_EQ(run("DB"), 0);
  EXPECT_EQ(drive_letters(), "DB");
  // Not A's KAME.LG under D's letter, nor B's files twice.
  EXPECT_EQ(listed_paths(), B_TREE);
  EXPECT_EQ(dos_get_current_drive(), 0);
  EXPECT_EQ(directory_of(0), "LOGO");
}

TEST_F(DriveSearch, NothingFoundNamesTheDrivesAndKeepsThePreviousList) {
  struct Case {
    const char* typed;
    // Each letter with its blank widens the message by two columns and so moves its start one to
    // the left: 19 without letters, 18 for C, 17 for C E.
    int column;
    const char* message;
  };
  // The last answer has no letters but is not a cancel: unlike blanks, colons alone lead to a
  // search of no drives and to this message.
  const Case cases[] = {
      {"c", 18, "【C ドライブには、ピコタファイルはありません】"},
      {"C E", 17, "【C E ドライブには、ピコタファイルはありません】"},
      {": ::", 19, "【ドライブには、ピコタファイルはありません】"},
  };
  run("B");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    current_index = 2;
    test_platform::use_test_console();
    test_platform::push_line(c.typed);
    test_platform::push_keys({0x10});
    EXPECT_EQ(run(nullptr), 2);
    // The typed letters had replaced the drive list for the search, so B must be back once nothing
    // is found.
    EXPECT_EQ(drive_letters(), "B");
    EXPECT_EQ(last_index, 3);
    auto shown = screen_after("ドライブには、ピコタファイルはありません】");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bell_count(), 0);
    EXPECT_EQ(shown->text_utf8(c.column, 0, columns(c.message)), c.message);
    EXPECT_EQ(shown->cell(c.column, 0).color, 33);
  }
}

TEST_F(DriveSearch, NothingFoundAtStartUpLeavesNoList) {
  test_platform::push_keys({0x10});
  EXPECT_EQ(run("E"), 0);
  EXPECT_EQ(last_index, -1);
  // With no earlier list to return to, the letters of the failed search are dropped as well.
  EXPECT_EQ(drive_letters(), "");
  EXPECT_EQ(times_written("【E ドライブには、ピコタファイルはありません】"), 1);
}

struct ProgressCase {
  const char* drives;
  const char* line;
  int line_column;
  int bar_column;
  // Squares in the bar, each two columns wide: two for a drive, up to the 20 that fill the box's
  // 40 inner columns.
  int cells;
};

TEST_F(DriveSearch, ProgressWindowGeometry) {
  const ProgressCase cases[] = {
      {"B", "ドライブ B を探索中", 30, 38, 2},
      {"ABC", "ドライブ A B C を探索中", 28, 34, 6},
      {"ABCDEFGHIJ", "ドライブ A B C D E F G H I J を探索中", 21, 20, 20},
      // More drives than the box can show: the bar keeps to the box.
      {"ABCDEFGHIJKLM", "ドライブ A B C D E F G H I J K L M を探索中", 18, 20, 20},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.drives);
    test_platform::use_test_console();
    // Letters without a mapped drive do here, since the test only draws the window and walks
    // nothing.
    set_drive_list(c.drives);
    draw_search_progress(PROGRESS_WINDOW);
    const ScreenModel& screen = test_platform::screen();
    EXPECT_EQ(screen.text_utf8(14, 3, 52), "指定されたドライブからピコタファイルを探しています。");
    EXPECT_EQ(screen.text_utf8(c.line_column, 7, columns(c.line)), c.line);
    EXPECT_EQ(screen.cell(c.line_column, 7).color, 37);
    std::string across;
    // The corner and side pieces take one column although they are two bytes long, while this
    // piece takes two: 1 + 20 * 2 + 1 gives the 42 columns of the box, from 19 to 60.
    for (int i = 0; i < 20; ++i) across += "\x86\xA2";
    const std::string side = "\x86\x45" + std::string(40, ' ') + "\x86\x45";
    EXPECT_EQ(screen.text(19, 5, 42), "\x86\x4F" + across + "\x86\x53");
    for (int row : {6, 8, 10}) EXPECT_EQ(screen.text(19, row, 42), side) << "row " << row;
    // The progress line of 12 drives and more is wider than the box.
    for (int row : {7, 9}) {
      if (row == 7 && columns(c.line) > 40) continue;
      EXPECT_EQ(screen.text(19, row, 1), "\x86\x45") << "row " << row;
      EXPECT_EQ(screen.text(60, row, 1), "\x86\x45") << "row " << row;
    }
    EXPECT_EQ(screen.text(19, 11, 42), "\x86\x57" + across + "\x86\x5B");
    EXPECT_EQ(screen.cell(19, 5).color, 36);
    EXPECT_EQ(g_state.progress_col, c.bar_column);

    std::string empty_bar;
    for (int i = 0; i < c.cells; ++i) empty_bar += "□";
    EXPECT_EQ(screen.text_utf8(c.bar_column, 9, 2 * c.cells), empty_bar);

    // Each drive counts twice, once for the count pass and once for the collect pass.
    int steps = 2 * static_cast<int>(std::string(c.drives).size());
    for (int step = 1; step <= steps; ++step) {
      draw_search_progress(PROGRESS_STEP);
      // The division rounds down, so a bar with fewer squares than steps does not move at every
      // step. With 13 drives there are 26 steps for 20 squares: step 1 gives 20 / 26 = 0, step 2
      // gives 40 / 26 = 1, and step 26 gives all 20.
      int black = step * c.cells / steps;
      std::string bar;
      for (int i = 0; i < c.cells; ++i) bar += i < black ? "■" : "□";
      ASSERT_EQ(screen.text_utf8(c.bar_column, 9, 2 * c.cells), bar) << "after step " << step;
    }
    EXPECT_EQ(g_state.progress_count, steps);
  }
}

TEST_F(DriveSearch, SearchWithoutResultStopsTheBarAtHalf) {
  test_platform::push_line("C E");
  test_platform::push_keys({0x10});
  run(nullptr);
  auto shown = screen_after("ドライブ C E を探索中");
  ASSERT_NE(shown, nullptr);
  // Two drives have four squares; the count pass fills two of them and, with no file found, no
  // collect pass follows.
  EXPECT_EQ(shown->text_utf8(36, 9, 8), "■■□□");
}

TEST_F(DriveSearch, SuccessfulSearchEndsWithTheWholeBar) {
  run("ABC");
  auto shown = screen_after("ドライブ A B C を探索中");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text_utf8(34, 9, 12), "■■■■■■");
  EXPECT_EQ(shown->text_utf8(28, 7, 23), "ドライブ A B C を探索中");
}

// The collect pass meets a tree that changed since the count pass, right
// after the count (within the same tick of the file times): in a tree whose
// times are old, which the count's scan takes as it found it unless the
// directory tells otherwise, and in one that has just changed.
TEST_F(DriveSearch, TreeChangedBetweenThePasses) {
  const struct {
    const char* what;
    bool grow;     // a file added, else one removed
    bool settled;  // the tree's times old at the count
  } rows[] = {
      {"a file added to a tree just changed", true, false},
      {"a file removed from a tree just changed", false, false},
      {"a file added to a settled tree", true, true},
      {"a file removed from a settled tree", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    reset_source_test();
    if (row.settled) drives.age();
    char line[DRIVE_LINE_SIZE] = "b";
    int16_t word_end = cut_drive_words(line);
    int16_t error_flag = -1;
    int16_t count = count_drive_entries(word_end, &error_flag);
    ASSERT_EQ(count, 4);
    // The change has to fall between the two passes, after count has fixed the size of the arrays.
    if (row.grow) {
      drives.file("B/LOGO/AAA.LG");
    } else {
      std::remove(drives.host("B/LOGO/TURTLE/SQUARE.LG").c_str());
    }
    g_state.source_mode = SOURCE_SPECIFIED_DRIVES;
    free_entries(0);
    // Starts at the slot of the new-file entry; finish_entry_list brings it down to the last file
    // really collected, 3 when the tree grew and 2 when it shrank.
    int16_t last = count;
    allocate_entry_arrays(last);
    collect_drive_entries(word_end, &error_flag);
    finish_entry_list(&last);
    // Never more than counted (the first ones in walk order), never a gap.
    last_index = last;
    if (row.grow) {
      // Five files now match but only four were counted. AAA.LG comes before NAME.LG in LOGO, so
      // the last one walked, LOGO\TURTLE\SQUARE.LG, falls off the end.
      EXPECT_EQ(listed_paths(),
                (std::vector<std::string>{"B:\\LOGO\\AAA.LG", "B:\\LOGO\\NAME.LG", "B:\\NAME.LG", "B:\\RO.LG"}));
    } else {
      EXPECT_EQ(listed_paths(), (std::vector<std::string>{"B:\\LOGO\\NAME.LG", "B:\\NAME.LG", "B:\\RO.LG"}));
    }
    // Both changes are undone whichever was made, so the next row counts four files again;
    // removing a file that is not there does no harm.
    drives.file("B/LOGO/TURTLE/SQUARE.LG");
    std::remove(drives.host("B/LOGO/AAA.LG").c_str());
  }
}

}  // namespace

namespace {

// A tree with more files than a list can take: the count stops at the cap
// and the list holds the first ones found, never a wrapped int16.
TEST(DriveSearchCap, CountStopsAtTheMostAListTakes) {
  reset_source_test();
  TempDrives drives;
  drives.dir("A");
  // Three files more than the cap, numbered with leading zeros so that order by name is also order
  // by number.
  for (int i = 0; i < MAX_LIST_ENTRIES + 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A/F%05d.LG", i);
    drives.file(name);
  }
  drives.map('A', "A");
  drives.start("A");
  EXPECT_EQ(count_tree(LOGO_FILE_PATTERN, 0), MAX_LIST_ENTRIES);
  // A start of 5 gives the same cap as a start of 0, so a number carried in cannot push the result
  // past it.
  EXPECT_EQ(count_tree(LOGO_FILE_PATTERN, 5), MAX_LIST_ENTRIES);

  int16_t current_index = 0;
  int16_t page_last_slot = -1;
  int16_t last_index = -1;
  EXPECT_EQ(list_drives("A", &current_index, &page_last_slot, &last_index, ""), 0);
  // The last index, 32766, is one below the cap of 32767, the largest value an int16_t holds.
  EXPECT_EQ(last_index, MAX_LIST_ENTRIES - 1);
  EXPECT_EQ(entry_path(0), "A:\\F00000.LG");
  EXPECT_EQ(entry_path(last_index), "A:\\F32766.LG");
  release_source_test();
}

}  // namespace
