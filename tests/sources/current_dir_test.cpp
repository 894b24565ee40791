// The current-directory source on temporary drives: the lists it builds in
// load and edit mode, where it leaves the process, its refusal screen with
// the previous list drawn again, and the one-directory scans.
#include <unistd.h>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "common/text.h"
#include "control/main_driver.h"
#include "filelist/entry_list.h"
#include "filelist/grid.h"
#include "platform/codeset/sjis.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"
#include "sources/current_dir.h"
#include "support/temp_drives.h"

namespace {

const std::string NEW_FILE_PATH = std::string("\\") + NEW_FILE_TEXT;
const char REFUSAL[] = "【カレント・ディレクトリにピコタファイルはありません】";
const char ANY_KEY[] = "＜ 何かキーを押して下さい ＞";

// The two-digit padding keeps name order equal to number order up to 100 files, so slot numbers
// can be worked out: numbered(3) gives f00.lg, f01.lg and f02.lg, listed in upper case.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.lg", i);
    names.emplace_back(name);
  }
  return names;
}

// The program's state before its first list, with the start directory
// captured on a fresh tree; the list variables of the driver.
class CurrentDirectory : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start("A/LOGO", LOAD_MODE); }

  // Tests that loop over rows call this again for each row, so it has to undo the previous round
  // as well. free_entries takes the index of the last slot, hence entry_slots - 1, and it runs
  // before the reset while entry_slots still describes the old arrays.
  void fresh_start(const std::string& start_dir, int16_t edit_mode) {
    if (g_state.entry_slots > 0) free_entries(static_cast<int16_t>(g_state.entry_slots - 1));
    reset_global_state();
    g_state.edit_mode = edit_mode;
    test_platform::use_test_console();
    test_platform::reset_keyboard();
    // The new tree is built before the assignment destroys the old one, so two trees exist for a
    // moment.
    tree_ = std::make_unique<TempDrives>();
    tree_->dir("A/LOGO/WORK");
    tree_->dir("A/OTHER");
    tree_->dir("B");
    tree_->map('A', "A");
    tree_->map('B', "B");
    // The start directory must exist before start() makes it current, and
    // capture_start_directory() must come after that, since the lists under test are built from
    // what it records.
    tree_->dir(start_dir);
    tree_->start(start_dir);
    capture_start_directory();
    // The argument is the last index, so this makes one slot. Together with last_index_ at -1 it
    // stands for a program that has no list yet.
    allocate_entry_arrays(0);
    current_index_ = 0;
    page_last_slot_ = -1;
    last_index_ = -1;
  }

  void add_files(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (!name.empty() && name.back() == '/') {
        tree_->dir(dir + "/" + name.substr(0, name.size() - 1));
      } else {
        tree_->file(dir + "/" + name, "to main\r\nend\r\n");
      }
    }
  }

  // Reads up to and including last_index_; with -1 the result is empty.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (int i = 0; i <= last_index_; ++i) out.emplace_back(g_state.entry_paths[i]);
    return out;
  }

  // The three list variables go in by address and are updated in place. The return value is the
  // index to highlight, which a refusal leaves at its old value.
  int16_t list(int16_t flag) { return list_current_directory(flag, &current_index_, &page_last_slot_, &last_index_); }

  std::unique_ptr<TempDrives> tree_;
  int16_t current_index_ = 0;
  int16_t page_last_slot_ = -1;
  int16_t last_index_ = -1;
};

struct ListCase {
  const char* name;
  const char* start_dir;  // in the tree
  int16_t edit_mode;
  // Matters when load mode finds no file: the rows where that happens pass 0 and get a blank
  // entry, while LIST_ON_KEY leads to the refusal screen tested further down.
  int16_t flag;
  std::vector<std::string> files;  // "x/" is a directory
  std::vector<std::string> paths;  // expected, in list order
  const char* cwd;                 // drive A's directory afterwards
};

// Three LOGO files out of order among names that must be left out: another extension, a directory
// whose name would match the pattern (dir.lg), a longer extension (a.lgx) and a name with a
// leading dot.
const std::vector<std::string> MIXED = {"b.lg",    "a.lg",    "c.lg",  "notes.txt",
                                        "lg.dir/", "dir.lg/", "a.lgx", ".hidden.lg"};

// Some rows pin down finer rules. STARTUP2.LG stays in the list because system names are compared
// whole, not by their beginning. The Japanese name is UTF-8 on the host but Shift-JIS in the list,
// where its first byte 0x82 sorts after Z (0x5A).
const ListCase LIST_CASES[] = {
    {"load mode: LOGO files only, sorted", "A/LOGO", 0, 1, MIXED, {"A.LG", "B.LG", "C.LG"}, "LOGO"},
    {"edit mode: the new-file entry first", "A/LOGO", 1, 1, MIXED, {NEW_FILE_PATH, "A.LG", "B.LG", "C.LG"}, "LOGO"},
    {"load mode at start-up, no file: the blank entry", "A/LOGO", 0, 0, {"notes.txt"}, {BLANK_ENTRY_TEXT}, "LOGO"},
    {"edit mode, no file: the new-file entry alone", "A/LOGO", 1, 1, {}, {NEW_FILE_PATH}, "LOGO"},
    {"system names are never listed",
     "A/LOGO",
     0,
     0,
     {"startup.lg", "basic.lg", "normal.lg", "advanced.lg", "startup2.lg"},
     {"STARTUP2.LG"},
     "LOGO"},
    {"system names alone count as no file",
     "A/LOGO",
     0,
     0,
     {"startup.lg", "basic.lg", "normal.lg", "advanced.lg"},
     {BLANK_ENTRY_TEXT},
     "LOGO"},
    {"start directory at the root", "A", 0, 1, {"kame.lg"}, {"KAME.LG"}, ""},
    {"start directory two levels deep", "A/LOGO/WORK", 1, 0, {"kame.lg"}, {NEW_FILE_PATH, "KAME.LG"}, "LOGO\\WORK"},
    {"Japanese names sort after ASCII names",
     "A/LOGO",
     0,
     1,
     {"\xe3\x81\x8b\xe3\x82\x81.lg", "zz.lg"},
     {"ZZ.LG", "\x82\xa9\x82\xdf.LG"},
     "LOGO"},
};

TEST_F(CurrentDirectory, BuildsSortedListOfStartDirectory) {
  for (const ListCase& row : LIST_CASES) {
    SCOPED_TRACE(row.name);
    fresh_start(row.start_dir, row.edit_mode);
    add_files(row.start_dir, row.files);
    // The sources may have left another drive and directory current.
    ASSERT_EQ(dos_change_directory("A:\\OTHER"), 0);
    // Drives count from 0 here, so this selects B. With A's directory moved as well, the source
    // has to restore both the drive and the directory on it.
    dos_select_drive(1);
    g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
    // Stale values from an imagined earlier list; the checks below fail if the source forgets to
    // reset one of them.
    g_state.page_index = 3;
    g_state.cursor_col = 24;
    g_state.cursor_row = 9;
    current_index_ = 7;

    EXPECT_EQ(list(row.flag), 0);

    EXPECT_EQ(paths(), row.paths);
    EXPECT_EQ(g_state.source_mode, SOURCE_START_DIRECTORY);
    EXPECT_STREQ(g_state.list_dir, g_state.start_dir);
    EXPECT_EQ(current_index_, 0);
    // These lists are shorter than a page, so the last slot on the page is also the last index.
    EXPECT_EQ(page_last_slot_, last_index_);
    EXPECT_EQ(g_state.page_index, 0);
    EXPECT_EQ(g_state.cursor_col, 2);
    EXPECT_EQ(g_state.cursor_row, 5);
    char dir[80];
    EXPECT_EQ(dos_get_current_drive(), 0);
    ASSERT_EQ(dos_get_current_directory(DOS_CURRENT_DRIVE, dir), 0);
    // DOS reports the directory without drive letter and leading backslash, which is why the root
    // row expects an empty string.
    EXPECT_STREQ(dir, row.cwd);
    EXPECT_EQ(test_platform::pending_input(), 0u);
    EXPECT_EQ(test_platform::screen().bell_count(), 0);
  }
}

// Both indexes start at 0 and include the new-file entry: 62 files in edit mode make 63 entries,
// so last_index is 62. page_last_slot belongs to the first page and stops at 62 however long the
// list is.
struct PageCase {
  const char* name;
  int16_t edit_mode;
  int files;
  int16_t last_index;
  int16_t page_last_slot;
};

const PageCase PAGE_CASES[] = {
    {"63 files fill one page", 0, 63, 62, 62},
    {"64 files make a second page", 0, 64, 63, 62},
    {"62 files and the new-file entry fill one page", 1, 62, 62, 62},
    {"63 files and the new-file entry make two pages", 1, 63, 63, 62},
};

TEST_F(CurrentDirectory, PagesOfSixtyThree) {
  for (const PageCase& row : PAGE_CASES) {
    SCOPED_TRACE(row.name);
    fresh_start("A/LOGO", row.edit_mode);
    add_files("A/LOGO", numbered(row.files));

    list(LIST_AT_START_UP);

    EXPECT_EQ(last_index_, row.last_index);
    EXPECT_EQ(page_last_slot_, row.page_last_slot);
    // Guards the read of slot 62 below, which a shorter list would not have.
    ASSERT_GE(last_index_, 62);
    // In edit mode the new-file entry takes slot 0 and moves the files up by one, so slot 62 holds
    // F61.LG instead of F62.LG.
    EXPECT_EQ(std::string(g_state.entry_paths[62]), row.edit_mode ? "F61.LG" : "F62.LG");
  }
}

TEST_F(CurrentDirectory, ScreenShowsTitleAndFirstPage) {
  add_files("A/LOGO", {"kame.lg", "tori.lg"});

  list(LIST_AT_START_UP);

  const ScreenModel& screen = test_platform::screen();
  EXPECT_NE(screen.row_utf8(0).find("カレントディレクトリ"), std::string::npos);
  // Names are drawn without extension, padded to eight columns; neighbouring entries start 11
  // columns apart, at 2 and 13.
  EXPECT_EQ(screen.text_utf8(2, 5, 8), "KAME    ");
  EXPECT_EQ(screen.text_utf8(13, 5, 8), "TORI    ");
  EXPECT_NE(screen.row_utf8(23), std::string(80, ' '));
}

// The previous list: 70 files of A:\OTHER\ as the specified-directory
// source builds it, shown on its second page with entry 65 highlighted.
class RefusedCurrentDirectory : public CurrentDirectory {
 protected:
  // Entry 65 on the second page is slot 65 - 63 = 2, hence cursor column 2 + 2 * 11 = 24 on the
  // first row, 5. The process is left in A:\OTHER so that a test can see whether the source moves
  // it.
  void show_typed_directory() {
    add_files("A/OTHER", numbered(70));
    g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
    copy_text(g_state.list_dir, "A:\\OTHER\\");
    // The old arrays are freed by the old last index, so this must precede the new count.
    free_entries(last_index_);
    last_index_ = count_entries("A:\\OTHER\\");
    allocate_entry_arrays(last_index_);
    collect_entries("A:\\OTHER\\");
    // count_entries gave 70, the slot of the new-file entry behind the files. In load mode
    // finishing drops that entry and brings last_index_ down to 69.
    finish_entry_list(&last_index_);
    g_state.page_index = 1;
    page_last_slot_ = last_slot_on_page(last_index_);
    current_index_ = 65;
    g_state.cursor_col = 24;
    g_state.cursor_row = 5;
    ASSERT_EQ(dos_change_directory("A:\\OTHER"), 0);
  }
};

TEST_F(RefusedCurrentDirectory, LoadModeWithoutFilesKeepsThePreviousList) {
  add_files("A/LOGO", {"startup.lg", "notes.txt"});
  show_typed_directory();
  // Kept to show that the refusal hands back the very same array instead of building an equal one.
  char** paths_before = g_state.entry_paths;
  // Drops the output so far, so that the recorded bytes begin with the refusal's own screen clear
  // at offset 0.
  test_platform::clear_bytes();
  // One key to answer the refusal's prompt; the check for no pending input proves that it was
  // read.
  test_platform::push_keys({0x1E});

  EXPECT_EQ(list(LIST_ON_KEY), 65);

  EXPECT_EQ(current_index_, 65);
  EXPECT_EQ(last_index_, 69);
  // The second page holds entries 63 to 69, so its last slot is 69 - 63 = 6.
  EXPECT_EQ(page_last_slot_, 6);
  EXPECT_EQ(g_state.entry_paths, paths_before);
  EXPECT_EQ(g_state.source_mode, SOURCE_SPECIFIED_DIRECTORY);
  EXPECT_STREQ(g_state.list_dir, "A:\\OTHER\\");
  EXPECT_EQ(g_state.page_index, 1);
  EXPECT_EQ(g_state.cursor_col, 24);
  EXPECT_EQ(g_state.cursor_row, 5);
  EXPECT_EQ(test_platform::pending_input(), 0u);
  char dir[80];
  ASSERT_EQ(dos_get_current_directory(DOS_CURRENT_DRIVE, dir), 0);
  // The list is kept, yet the process has moved from A:\OTHER to the start directory.
  EXPECT_STREQ(dir, "LOGO");

  // The refusal screen is what the bytes up to the redraw's clear show.
  const std::string& bytes = test_platform::bytes();
  // Searching from offset 1 skips the clear at offset 0 and finds the next one, where the redraw
  // starts.
  size_t redraw = bytes.find("\x1b[2J", 1);
  ASSERT_NE(redraw, std::string::npos);
  ASSERT_EQ(bytes.find("\x1b[2J"), 0u);
  ScreenModel refusal;
  refusal.feed(bytes.substr(0, redraw));
  // The text is 54 columns wide and centred on 80: (80 - 54) / 2 = 13. The prompt below it follows
  // the same rule with 28 columns, starting at 26.
  EXPECT_EQ(refusal.text_utf8(13, 0, 54), REFUSAL);
  EXPECT_EQ(refusal.text_utf8(26, 2, 28), ANY_KEY);
  EXPECT_EQ(refusal.cell(13, 0).color, 33);
  EXPECT_EQ(refusal.cell(26, 2).color, 33);
  EXPECT_EQ(refusal.text_utf8(0, 4, 1), "┏");
  EXPECT_EQ(refusal.bell_count(), 0);

  // Then the typed directory's title and its second page come back.
  const ScreenModel& screen = test_platform::screen();
  EXPECT_NE(screen.row_utf8(0).find("指定ディレクトリ"), std::string::npos);
  EXPECT_EQ(screen.text_utf8(2, 5, 8), "F63     ");
  // Seven entries fill one row exactly, from column 2 to 2 + 6 * 11 = 68, so the next row is
  // blank.
  EXPECT_EQ(screen.text_utf8(2, 7, 8), "        ");
  EXPECT_NE(screen.row_utf8(1).find("Page 2/2"), std::string::npos);
  EXPECT_EQ(screen.text_utf8(68, 5, 8), "F69     ");
}

TEST_F(RefusedCurrentDirectory, EditModeListsAnEmptyStartDirectory) {
  // Set before the typed directory is listed, as finishing a list depends on the mode.
  g_state.edit_mode = EDIT_MODE;
  show_typed_directory();
  test_platform::push_keys({0x1E});

  EXPECT_EQ(list(LIST_ON_KEY), 0);

  EXPECT_EQ(paths(), std::vector<std::string>{NEW_FILE_PATH});
  EXPECT_EQ(g_state.source_mode, SOURCE_START_DIRECTORY);
  // The key is still waiting: with the new-file entry the list is not empty, so no refusal was
  // shown.
  EXPECT_EQ(test_platform::pending_input(), 1u);
}

// count is the number of files found and also the slot in which the new-file entry is stored, so
// paths has count + 1 elements.
struct ScanCase {
  const char* name;
  std::string prefix;
  int16_t count;
  std::vector<std::string> paths;  // slots 0 to count, before finishing
};

// BASIC.LG is a system name and is not counted in the first row. A missing directory and a prefix
// of 78 characters both count 0 and still store the new-file entry in slot 0.
const ScanCase SCAN_CASES[] = {
    {"current directory", "", 2, {"A.LG", "B.LG", NEW_FILE_PATH}},
    {"prefix of a directory", "A:\\OTHER\\", 1, {"A:\\OTHER\\X.LG", "A:\\OTHER\\\\" + std::string(NEW_FILE_TEXT)}},
    {"missing directory", "A:\\NONE\\", 0, {"A:\\NONE\\\\" + std::string(NEW_FILE_TEXT)}},
    {"prefix too long for the pattern",
     "A:\\" + std::string(74, 'x') + "\\",
     0,
     {"A:\\" + std::string(74, 'x') + "\\\\" + NEW_FILE_TEXT}},
};

TEST_F(CurrentDirectory, ScansOneDirectoryWithItsPrefix) {
  for (const ScanCase& row : SCAN_CASES) {
    SCOPED_TRACE(row.name);
    fresh_start("A/LOGO", LOAD_MODE);
    add_files("A/LOGO", {"b.lg", "a.lg", "basic.lg"});
    add_files("A/OTHER", {"x.lg", "y.txt"});
    // Releases the single slot from fresh_start, which holds no entry yet, before the arrays are
    // made to measure.
    free_entries(-1);

    int16_t count = count_entries(row.prefix.c_str());
    ASSERT_EQ(count, row.count);
    allocate_entry_arrays(count);
    collect_entries(row.prefix.c_str());

    std::vector<std::string> stored;
    for (int i = 0; i <= count; ++i) {
      ASSERT_NE(g_state.entry_paths[i], nullptr);
      stored.emplace_back(g_state.entry_paths[i]);
    }
    EXPECT_EQ(stored, row.paths);
  }
}

// A directory that changes between the counting and the collecting scan
// must neither write past the arrays nor leave a slot unset.
TEST_F(CurrentDirectory, DirectoryChangingBetweenScansStaysInTheArrays) {
  struct ChangeCase {
    const char* name;
    int counted;
    int present;
    std::vector<std::string> paths;
  };
  // When files are added, the two counted places go to the first two names. When they are removed,
  // finish_entry_list cuts the last index from 3 to 0.
  const ChangeCase cases[] = {
      {"files added", 2, 4, {"F00.LG", "F01.LG"}},
      {"files removed", 3, 1, {"F00.LG"}},
  };
  for (const ChangeCase& row : cases) {
    SCOPED_TRACE(row.name);
    fresh_start("A/LOGO", LOAD_MODE);
    add_files("A/LOGO", numbered(row.counted));
    free_entries(-1);
    int16_t last = count_entries("");
    ASSERT_EQ(last, row.counted);
    allocate_entry_arrays(last);
    // Removes the files from present upwards; it does nothing in the first case, where 4 files
    // follow 2. add_files then rewrites those that stay and creates those that are new.
    for (int i = row.present; i < row.counted; ++i) unlink(tree_->host("A/LOGO/" + numbered(row.counted)[i]).c_str());
    add_files("A/LOGO", numbered(row.present));

    collect_entries("");
    finish_entry_list(&last);

    EXPECT_EQ(last, static_cast<int16_t>(row.paths.size()) - 1);
    std::vector<std::string> stored;
    for (int i = 0; i <= last; ++i) stored.emplace_back(g_state.entry_paths[i]);
    EXPECT_EQ(stored, row.paths);
  }
}

}  // namespace
