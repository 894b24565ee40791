// The title row and the information lines above the grid, as the screen
// shows them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/state.h"
#include "common/text.h"
#include "console/info_lines.h"
#include "console/screen.h"
#include "filelist/entry_list.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/testing.h"
#include "titles/title_lookup.h"

namespace {

// Draws the title row and the information lines into a model of the console screen and compares
// text, colour and blanks by row and column, counted from 0. A test sets the global state, usually
// fills rows 1 to 3 with marks so that a cell nobody blanked shows up, calls the drawing code and
// then reads the model; some tests also search the bytes sent. Expected text is UTF-8, while the
// drawing code takes Shift-JIS, so widths are measured on the converted text. The state carries
// the width and source of the last location line from one draw to the next, so the order of draws
// within a test matters.
constexpr int WHITE = 37;
constexpr int MAGENTA = 35;
constexpr int GREEN = 32;
constexpr int CYAN = 36;

// The information lines as their callers draw them: with the comment the
// catalogue holds for the entry.
void show_entry_info(int16_t index, const char* path) { draw_entry_info(index, path, find_comment(path)); }

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
// after a failed conversion the test is marked failed but runs on with whatever is in out.
std::string sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(utf8_to_sjis(utf8, &out)) << utf8;
  return out;
}

// Columns that Shift-JIS text takes on the screen.
int columns_of(const std::string& sjis_text) {
  int cols = 0;
  for (size_t i = 0; i < sjis_text.size(); ++i) {
    // A lead byte with nothing after it is counted as a single column, which also keeps the read
    // of the trail byte inside the string.
    if (sjis_is_lead(static_cast<unsigned char>(sjis_text[i])) && i + 1 < sjis_text.size()) {
      cols += sjis_double_width(static_cast<unsigned char>(sjis_text[i]), static_cast<unsigned char>(sjis_text[i + 1]));
      // Skips the trail byte, which may look like an ASCII character: ソ is 83 5C, and its 5C must
      // not be counted again as a backslash.
      ++i;
    } else {
      ++cols;
    }
  }
  return cols;
}

// A stretch of a row: its first column, its text (UTF-8) and its colour.
struct Stretch {
  int col;
  std::string text;
  // Foreground colour as an escape sequence numbers it, one of the constants above.
  int code;
};

class InfoLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state is global to the process, so it is reset before the directories are set; the other
    // order would wipe them.
    reset_global_state();
    test_platform::use_test_console();
    copy_text(g_state.start_dir, "A:\\logo\\");
    copy_text(g_state.list_dir, "A:\\logo\\");
  }

  static const ScreenModel& screen() { return test_platform::screen(); }

  // Writes text at a position and forgets the bytes, to set up a screen.
  static void paint(int col, int row, const std::string& text) {
    move_cursor(static_cast<int16_t>(col), static_cast<int16_t>(row));
    con_write(text.c_str());
    set_color(COLOR_WHITE);
    // Only the record of sent bytes is emptied; the cells stay painted. Later searches in bytes()
    // therefore see nothing of the setup.
    test_platform::clear_bytes();
  }

  // Rows 1 to 3 full of marks, with a page number at column 70 of row 1
  // and the blanks the title bar leaves before it.
  static void paint_marks() {
    for (int row = 1; row <= 3; ++row) paint(0, row, std::string(80, 'X'));
    // The text is 12 columns wide and starts at column 68, so it replaces the marks up to column
    // 79 and puts the P at column 70.
    paint(PAGE_NUMBER_WIDEST_COL, 1, "  Page 1/1  ");
  }

  // The catalogue the comments come from: (name, comment) per line.
  void set_catalogue(std::vector<std::pair<std::string, std::string>> lines) {
    // The strings move into the fixture before their addresses are taken, because the state
    // receives bare pointers into them. They stay valid until the next call or the end of the
    // test; touching lines_ in between could leave the state with dangling pointers.
    lines_ = std::move(lines);
    names_.clear();
    comments_.clear();
    for (auto& [name, comment] : lines_) {
      names_.push_back(name.data());
      comments_.push_back(comment.data());
    }
    g_state.title_names = names_.data();
    g_state.title_comments = comments_.data();
    // This is the index of the last line, not a count: three lines give 2.
    g_state.title_last = static_cast<int16_t>(lines_.size() - 1);
  }

  static void expect_stretch(int row, const Stretch& stretch) {
    SCOPED_TRACE("row " + std::to_string(row) + " from column " + std::to_string(stretch.col));
    // The width comes from the text itself, so trailing blanks in an expected text are checked
    // too, along with their colour.
    int cols = columns_of(sjis(stretch.text));
    EXPECT_EQ(screen().text_utf8(stretch.col, row, cols), stretch.text);
    for (int col = stretch.col; col < stretch.col + cols; ++col) {
      // A cell of width 0 is the second half of a double-width character; the colour is compared
      // on the first half only.
      if (screen().cell(col, row).width == 0) continue;
      EXPECT_EQ(screen().cell(col, row).color, stretch.code) << "column " << col;
    }
  }

  static void expect_blank(int row, int first_col, int last_col) {
    // Both ends are included, so columns 0 to 1 are two cells. Only the text is compared; the
    // colour of a blank is not.
    int cols = last_col - first_col + 1;
    EXPECT_EQ(screen().text(first_col, row, cols), std::string(cols, ' '))
        << "row " << row << ", columns " << first_col << " to " << last_col;
  }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
  std::vector<char*> names_;
  std::vector<char*> comments_;
};

TEST_F(InfoLinesTest, TitleRowNamesTheSourceAndTheMode) {
  struct Row {
    int16_t source_mode;
    int16_t edit_mode;
    // First column of the opening stars. The title's trailing two blanks belong to its text and
    // count in the centring.
    int start_col;
    std::string title;
    std::string tag;
    int frame_code;
  };
  const std::vector<Row> rows = {
      {0, 0, 13, "ピコタファイル選択（カレントディレクトリ）  ", "【読込】", CYAN},
      {1, 0, 15, "ピコタファイル選択（指定ディレクトリ）  ", "【読込】", CYAN},
      {2, 1, 17, "ピコタファイル選択（指定ドライブ）  ", "【編集】", GREEN},
      {0, 1, 13, "ピコタファイル選択（カレントディレクトリ）  ", "【編集】", GREEN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("source mode " + std::to_string(row.source_mode) + ", edit mode " + std::to_string(row.edit_mode));
    // Gives a fresh screen per row; the global state carries over, so both modes are set again
    // below.
    test_platform::use_test_console();
    paint_marks();
    g_state.source_mode = row.source_mode;
    g_state.edit_mode = row.edit_mode;
    // A last index of -1 stands for an empty list.
    draw_title_bar(-1);

    int title_cols = columns_of(sjis(row.title));
    // The 6 is four columns of stars and two blanks. For the first row the title takes 44 columns,
    // so the closing stars start at 13 + 6 + 44 = 63 and end before column 67, which is 80 - 13.
    int closing_col = row.start_col + 6 + title_cols;
    expect_blank(0, 0, row.start_col - 1);
    expect_stretch(0, {row.start_col, "☆☆", MAGENTA});
    expect_blank(0, row.start_col + 4, row.start_col + 5);
    expect_stretch(0, {row.start_col + 6, row.title, WHITE});
    expect_stretch(0, {closing_col, "☆☆", MAGENTA});
    EXPECT_EQ(closing_col + 4, 80 - row.start_col);  // centred
    expect_blank(0, closing_col + 4, 70);
    expect_stretch(0, {71, row.tag, WHITE});
    // No list: no page number; rows 1 to 3 were cleared.
    for (int blank_row = 1; blank_row <= 3; ++blank_row) expect_blank(blank_row, 0, 79);
    // The frame colour follows the edit mode: cyan when loading, green when editing.
    EXPECT_EQ(screen().cell(0, 4).color, row.frame_code);
    EXPECT_EQ(screen().text_utf8(0, 4, 1), "┏");
    EXPECT_EQ(screen().text_utf8(77, 22, 1), "┛");
    EXPECT_EQ(screen().color(), WHITE);
  }
}

TEST_F(InfoLinesTest, TitleBarOfAListShowsItsPageNumber) {
  // The page index counts from 0, the number on the screen from 1.
  g_state.page_index = 1;
  // The argument is the last index, so 63 means 64 entries. A page holds 63, which makes two
  // pages.
  draw_title_bar(63);
  expect_stretch(1, {70, "Page 2/2", WHITE});
  expect_blank(1, 0, 69);
}

// "Page 1/101" begins at column 68; the new-file entry's lines once blanked
// row 1 to column 69 and left "ge 1/101".
TEST_F(InfoLinesTest, PageNumbersOfAHundredPagesStayWholeBesideTheNewFileEntry) {
  struct Row {
    int16_t last;
    int16_t page;
    int col;
    const char* shown;
  };
  // With 63 entries to a page, last index 6299 is 6300 entries and exactly 100 pages; one more
  // entry starts page 101. From 100 pages on the number moves from column 70 to 68. The trailing
  // blanks pad the text to column 79, so leftovers of a longer number would be noticed.
  const Row rows[] = {
      {6236, 0, 70, "Page 1/99 "},     {6299, 0, 68, "Page 1/100  "},  {6300, 0, 68, "Page 1/101  "},
      {6362, 100, 68, "Page 101/101"}, {32766, 0, 68, "Page 1/521  "},
  };
  // Index 0 is the new-file entry only in edit mode and when the source is not the drives;
  // elsewhere it is an ordinary entry.
  g_state.edit_mode = EDIT_MODE;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    g_state.page_index = row.page;
    draw_title_bar(row.last);
    show_entry_info(0, NEW_FILE_TEXT);
    expect_stretch(1, {row.col, row.shown, WHITE});
    // Moves to an ordinary entry and back, since returning to the new-file entry blanks part of
    // row 1 a second time.
    show_entry_info(1, "A:\\logo\\KAME.LG");
    show_entry_info(0, NEW_FILE_TEXT);
    expect_stretch(1, {row.col, row.shown, WHITE});
  }
}

TEST_F(InfoLinesTest, NewFileEntryShowsTheDirectoryOfTheNewFile) {
  g_state.edit_mode = EDIT_MODE;
  // Differs from the start directory, so the line can only have come from list_dir.
  copy_text(g_state.list_dir, "A:\\logo\\work\\");
  paint_marks();
  show_entry_info(0, NEW_FILE_TEXT);

  expect_blank(3, 0, 1);
  expect_stretch(3, {2, "新しくファイルを作成します。", GREEN});
  expect_blank(3, 30, 78);
  expect_stretch(2, {2, "A:\\logo\\work\\", WHITE});
  expect_blank(2, 0, 1);
  expect_blank(2, 15, 78);
  expect_blank(1, 0, 69);
  expect_stretch(1, {70, "Page 1/1", WHITE});
  // Despite its name this is a screen column: the directory takes 13 columns from column 2, so a
  // name would begin at 15.
  EXPECT_EQ(g_state.location_width, 15);
  // After an ordinary entry this holds that entry's source mode; the new-file entry leaves -1,
  // which matches none of them.
  EXPECT_EQ(g_state.shown_mode, -1);
  EXPECT_EQ(screen().color(), WHITE);
}

TEST_F(InfoLinesTest, LocationLineShowsDirectoryAndNameBySource) {
  struct Row {
    const char* name;
    int16_t edit_mode;
    int16_t source_mode;
    std::string list_dir;
    std::vector<int8_t> drives;
    int16_t index;
    std::string path;  // UTF-8
    std::vector<Stretch> location;
    // Column where the part that changes with the entry begins: after the directory for the two
    // directory sources, but always 4 for drives, where only the drive and its colon stand before
    // it.
    int16_t width;
    std::string drive_spec;
  };
  const std::vector<Row> rows = {
      {"specified directory, load mode",
       0,
       1,
       "A:\\logo\\",
       {},
       1,
       "A:\\LOGO\\TURTLE.LG",
       {{2, "A:\\logo\\", WHITE}, {10, "turtle.lg", CYAN}},
       10,
       "A:"},
      {"specified directory, index 0 in load mode is an entry",
       0,
       1,
       "A:\\logo\\",
       {},
       0,
       "A:\\LOGO\\TURTLE.LG",
       {{2, "A:\\logo\\", WHITE}, {10, "turtle.lg", CYAN}},
       10,
       "A:"},
      {"slashes in the path",
       1,
       1,
       "A:\\logo\\",
       {},
       3,
       "A:/LOGO/TURTLE.LG",
       {{2, "A:\\logo\\", WHITE}, {10, "turtle.lg", GREEN}},
       10,
       "A:"},
      {"start directory, bare name",
       1,
       0,
       "A:\\logo\\",
       {},
       2,
       "TURTLE.LG",
       {{2, "A:\\logo\\", WHITE}, {10, "turtle.lg", GREEN}},
       10,
       ""},
      {"double-byte characters stay, letters are lowered",
       0,
       1,
       "A:\\亀\\",
       {},
       1,
       "A:\\亀\\亀KAME.LG",
       {{2, "A:\\亀\\", WHITE}, {8, "亀kame.lg", CYAN}},
       8,
       "A:"},
      {"drives, edit mode: index 0 is an entry",
       1,
       2,
       "",
       {0, 2},
       0,
       "C:\\LOGO\\WORK\\TREE.LG",
       {{2, "C:", WHITE}, {4, "\\logo\\work\\", GREEN}, {15, "tree.lg", GREEN}},
       4,
       "C:"},
      {"drives, lower-case drive letter is raised",
       0,
       2,
       "",
       {2},
       5,
       "c:\\LOGO\\X.LG",
       {{2, "C:", WHITE}, {4, "\\logo\\", CYAN}, {10, "x.lg", CYAN}},
       4,
       "C:"},
      {"drives, file in a root",
       0,
       2,
       "",
       {0},
       1,
       "A:\\亀.LG",
       {{2, "A:", WHITE}, {4, "\\", CYAN}, {5, "亀.lg", CYAN}},
       4,
       "A:"},
      // ソ is 83 5C: its trail byte is no separator.
      {"a trail byte 0x5C in the file name",
       0,
       1,
       "A:\\logo\\",
       {},
       1,
       "A:\\LOGO\\ソフト.LG",
       {{2, "A:\\logo\\", WHITE}, {10, "ソフト.lg", CYAN}},
       10,
       "A:"},
      {"drives, a trail byte 0x5C in the directory",
       0,
       2,
       "",
       {0},
       1,
       "A:\\ソ\\X.LG",
       {{2, "A:", WHITE}, {4, "\\ソ\\", CYAN}, {8, "x.lg", CYAN}},
       4,
       "A:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without the reset, the width and source mode left by the row before would decide how much of
    // this line gets redrawn.
    reset_global_state();
    test_platform::use_test_console();
    paint_marks();
    g_state.edit_mode = row.edit_mode;
    g_state.source_mode = row.source_mode;
    copy_text(g_state.start_dir, "A:\\logo\\");
    copy_text(g_state.list_dir, sjis(row.list_dir).c_str());
    for (size_t i = 0; i < row.drives.size(); ++i) g_state.drive_list[i] = row.drives[i];
    // The list is closed by DRIVE_END, not by a count; with no drives the marker lands in slot 0.
    g_state.drive_list[row.drives.size()] = DRIVE_END;

    draw_location_line(row.index, sjis(row.path).c_str());

    EXPECT_EQ(screen().text(0, 2, 2), "XX");  // the line is written from column 2 on only
    int end_col = 2;
    for (const Stretch& stretch : row.location) {
      // Checks the table itself: "\logo\work\" takes 11 columns from column 4, so the name must be
      // listed at 15.
      EXPECT_EQ(stretch.col, end_col) << "stretches follow each other";
      expect_stretch(2, stretch);
      end_col = stretch.col + columns_of(sjis(stretch.text));
    }
    expect_blank(2, end_col, 78);
    // Blanking stops at column 78, so the mark in the last column survives.
    EXPECT_EQ(screen().text(79, 2, 1), "X");
    EXPECT_EQ(g_state.location_width, row.width);
    EXPECT_EQ(g_state.shown_mode, row.source_mode);
    EXPECT_EQ(std::string(g_state.drive_spec), row.drive_spec);
    EXPECT_EQ(screen().color(), WHITE);
    if (row.source_mode == SOURCE_SPECIFIED_DRIVES) {
      std::string drives_line = "[ 対象ドライブ = ";
      // Drives are numbered from 0 for A, so {0, 2} gives "A C " inside the brackets.
      for (int8_t drive : row.drives) drives_line += std::string(1, static_cast<char>('A' + drive)) + " ";
      drives_line += "]";
      expect_stretch(1, {2, drives_line, WHITE});
    } else {
      // For the directory sources row 1 is left alone, marks included.
      EXPECT_EQ(screen().text(0, 1, PAGE_NUMBER_WIDEST_COL), std::string(PAGE_NUMBER_WIDEST_COL, 'X'));
    }
    expect_stretch(1, {70, "Page 1/1", WHITE});
  }
}

TEST_F(InfoLinesTest, TargetDriveLineOfAllDrivesFitsRowOne) {
  g_state.source_mode = SOURCE_SPECIFIED_DRIVES;
  for (int8_t drive = 0; drive < DRIVE_SLOTS; ++drive) g_state.drive_list[drive] = drive;
  // The marker goes behind the last slot, so the array needs DRIVE_SLOTS + 1 elements.
  g_state.drive_list[DRIVE_SLOTS] = DRIVE_END;
  draw_location_line(1, "Z:\\X.LG");
  // The text takes 17 columns up to the first letter, 52 for 26 letters with their blanks and 1
  // for the bracket: 70 in all, from column 2 to 71.
  expect_stretch(1, {2, "[ 対象ドライブ = A B C D E F G H I J K L M N O P Q R S T U V W X Y Z ]", WHITE});
}

TEST_F(InfoLinesTest, LocationLineIsBlankedFromWhereTheLastNameBegan) {
  g_state.edit_mode = EDIT_MODE;
  paint_marks();
  // Blanks up to column 78, then back to column 2 for the directory.
  const std::string blank_from_2 = "\x1b[3;3H" + std::string(77, ' ') + "\x1b[3;3H";
  // Starts at column 10, right behind "A:\logo\", and again ends at column 78 with 69 blanks. The
  // screen alone could not tell this from a full redraw, hence the search in the bytes.
  const std::string blank_from_10 = "\x1b[3;11H" + std::string(69, ' ') + "\x1b[3;3H";

  // Right after a change of source the whole line goes, from column 2.
  show_entry_info(1, "LONGNAME.LG");
  EXPECT_NE(test_platform::bytes().find(blank_from_2), std::string::npos);
  expect_stretch(2, {2, "A:\\logo\\", WHITE});
  expect_stretch(2, {10, "longname.lg", GREEN});

  show_entry_info(0, NEW_FILE_TEXT);
  expect_stretch(2, {2, "A:\\logo\\", WHITE});
  expect_blank(2, 10, 78);

  // Same source: the directory stays, only the name is blanked.
  test_platform::clear_bytes();
  show_entry_info(2, "AB.LG");
  EXPECT_NE(test_platform::bytes().find(blank_from_10), std::string::npos);
  EXPECT_EQ(test_platform::bytes().find(blank_from_2), std::string::npos);
  expect_stretch(2, {2, "A:\\logo\\", WHITE});
  expect_stretch(2, {10, "ab.lg", GREEN});
  expect_blank(2, 15, 78);

  // Drives: a long directory, then a shorter one; blanking from column 4.
  g_state.source_mode = SOURCE_SPECIFIED_DRIVES;
  g_state.drive_list[0] = 0;
  g_state.drive_list[1] = DRIVE_END;
  show_entry_info(3, "A:\\LOGO\\WORK\\DEEP\\TREE.LG");
  expect_stretch(2, {2, "A:", WHITE});
  // One stretch is enough for directory and name, as both are green in edit mode.
  expect_stretch(2, {4, "\\logo\\work\\deep\\tree.lg", GREEN});
  test_platform::clear_bytes();
  show_entry_info(4, "A:\\X.LG");
  // The directory differs from entry to entry here, so it is blanked together with the name: 75
  // blanks from column 4 to 78.
  EXPECT_NE(test_platform::bytes().find("\x1b[3;5H" + std::string(75, ' ') + "\x1b[3;3H"), std::string::npos);
  expect_stretch(2, {2, "A:", WHITE});
  expect_stretch(2, {4, "\\x.lg", GREEN});
  expect_blank(2, 9, 78);
}

// Before the first list the path is the empty text; in source mode 2 there
// is then no drive letter to show, and nothing is drawn for it.
TEST_F(InfoLinesTest, EmptyPathWithDrivesShowsNoDrive) {
  g_state.source_mode = SOURCE_SPECIFIED_DRIVES;
  g_state.drive_list[0] = 0;
  g_state.drive_list[1] = DRIVE_END;
  // An empty text and a null pointer must give the same screen; the pointer goes through the
  // comment lookup as well.
  for (const char* path : {"", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(path == nullptr ? "no text" : "empty text");
    test_platform::use_test_console();
    paint_marks();
    // The state is not reset between the two passes, so the trace of the first one is removed by
    // hand.
    g_state.shown_mode = -1;
    show_entry_info(0, path);
    // The first character of an empty path is its terminator; used as a drive letter it would be
    // sent to the console as a zero byte.
    EXPECT_EQ(test_platform::bytes().find('\0'), std::string::npos);
    expect_blank(2, 2, 78);
    expect_blank(3, 0, 78);
    EXPECT_EQ(std::string(g_state.drive_spec), "");
    // With no drive shown the variable part begins at column 2 rather than 4.
    EXPECT_EQ(g_state.location_width, 2);
    expect_stretch(1, {2, "[ 対象ドライブ = A ]", WHITE});
  }

  // The first entry of the list is then drawn from column 2.
  show_entry_info(0, "A:\\LOGO\\X.LG");
  expect_stretch(2, {2, "A:", WHITE});
  expect_stretch(2, {4, "\\logo\\x.lg", CYAN});
}

TEST_F(InfoLinesTest, CommentLineShowsTheCatalogueComment) {
  // 10 + 56 + 10 bytes make 76. The two ends differ from the middle, so a text that is shifted or
  // cut at either side does not match.
  const std::string comment76 = "0123456789" + std::string(56, 'c') + "abcdefghij";
  struct Row {
    const char* name;
    int16_t edit_mode;
    int16_t source_mode;
    int16_t index;
    const char* path;
    std::vector<Stretch> comment;  // empty: the row stays blank
  };
  const std::vector<Row> rows = {
      {"load mode: cyan", 0, 1, 0, "A:\\LOGO\\TURTLE.LG", {{2, "かめ", CYAN}}},
      {"edit mode: green", 1, 1, 1, "A:\\LOGO\\TURTLE.LG", {{2, "かめ", GREEN}}},
      {"76 bytes fill columns 2 to 77", 0, 1, 1, "A:\\LOGO\\LONG.LG", {{2, comment76, CYAN}}},
      {"a per cent sign is shown as it is", 0, 1, 1, "A:\\LOGO\\PCT.LG", {{2, "100%s %d%% %n", CYAN}}},
      {"no comment: the row stays blank", 0, 1, 1, "A:\\LOGO\\NONE.LG", {}},
      {"index 0 in edit mode with drives is an entry", 1, 2, 0, "A:\\LOGO\\TURTLE.LG", {{2, "かめ", GREEN}}},
  };
  // Names stand without the extension that the paths below carry. The per cent signs would be
  // altered or read missing arguments if the comment were ever used as a format string.
  set_catalogue({{"TURTLE", sjis("かめ")}, {"LONG", comment76}, {"PCT", "100%s %d%% %n"}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_platform::use_test_console();
    paint_marks();
    g_state.edit_mode = row.edit_mode;
    g_state.source_mode = row.source_mode;
    show_entry_info(row.index, row.path);

    expect_blank(3, 0, 1);
    int end_col = 2;
    for (const Stretch& stretch : row.comment) {
      expect_stretch(3, stretch);
      end_col = stretch.col + columns_of(sjis(stretch.text));
    }
    // For かめ this starts at column 6; for the 76-byte comment it is down to the single column 78.
    expect_blank(3, end_col, 78);
    EXPECT_EQ(screen().text(79, 3, 1), "X");
  }
}

// A comment is written as it is; sequences outside the console's
// vocabulary and stray control bytes in it do not disturb the rest of the
// screen.
// A comment is text: its control bytes are dropped, so no sequence in it,
// not even one the console knows, acts on the screen; the rest shows as text.
TEST_F(InfoLinesTest, ControlBytesInACommentAreDroppedAndTheRestShowsAsText) {
  auto draw_with_comment = [this](const std::string& comment) {
    test_platform::use_test_console();
    // The reset has to come before the directories, the source mode and the catalogue are set, as
    // it would discard them.
    reset_global_state();
    copy_text(g_state.start_dir, "A:\\logo\\");
    copy_text(g_state.list_dir, "A:\\logo\\");
    g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
    set_catalogue({{"EVIL", comment}});
    draw_title_bar(0);
    show_entry_info(0, "A:\\LOGO\\EVIL.LG");
    // The lambda returns by value, so the caller keeps a copy that the next call's fresh console
    // cannot change.
    return screen();
  };
  struct Row {
    const char* name;
    std::string comment;
    std::string shown;
  };
  // In the third comment the literal is split after \x7f because a hex escape takes in all hex
  // digits that follow, and the e would become part of it.
  const std::vector<Row> rows = {
      {"foreign sequences",
       "ab\x1b[?1049h\x1b[2K\x1b[1;1r\x0e\x01\x1b[?25l"
       "cd",
       "ab[?1049h[2K[1;1r[?25lcd"},
      {"the console's own sequences",
       "ab\x1b[2J\x1b[5;5H\x1b[>1l\x1b[33m"
       "cd",
       "ab[2J[5;5H[>1l[33mcd"},
      {"line feed, carriage return, bell, delete",
       "ab\r\ncd\x07\x7f"
       "e",
       "abcde"},
      {"an OSC title", "\x1b]0;owned\x07title", "]0;ownedtitle"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The reference screen is drawn from the text with its control bytes already removed, through
    // the same calls, so any difference comes from those bytes.
    const ScreenModel plain = draw_with_comment(row.shown);
    const ScreenModel evil = draw_with_comment(row.comment);
    // Comparing the two screens would not notice if both were wrong in the same way, so the row is
    // also checked against the expected text. The texts are ASCII, so bytes equal columns.
    EXPECT_EQ(evil.text(2, 3, static_cast<int>(row.shown.size())), row.shown);
    for (int screen_row = 0; screen_row < ScreenModel::ROWS; ++screen_row) {
      for (int col = 0; col < ScreenModel::COLS; ++col) {
        const ScreenCell& want = plain.cell(col, screen_row);
        const ScreenCell& got = evil.cell(col, screen_row);
        EXPECT_TRUE(want.text == got.text && want.width == got.width && want.color == got.color &&
                    want.reverse == got.reverse)
            << "column " << col << ", row " << screen_row;
      }
    }
    // Cursor, colour, bell count and function line can change without a trace in the cells, so
    // they are compared separately.
    EXPECT_EQ(evil.cursor_col(), plain.cursor_col());
    EXPECT_EQ(evil.cursor_row(), plain.cursor_row());
    EXPECT_EQ(evil.color(), plain.color());
    EXPECT_EQ(evil.bell_count(), plain.bell_count());
    EXPECT_EQ(evil.function_line_hidden(), plain.function_line_hidden());
  }
}

// The catalogue keeps 76 bytes, which can end inside a double-byte
// character; the lone lead byte must not swallow what is written after it.
TEST_F(InfoLinesTest, CommentCutInsideACharacterLeavesTheLocationLineIntact) {
  // The single-byte x shifts the pairs by one: 1 + 37 * 2 = 75 bytes, so byte 76 is a lead byte
  // without its trail.
  std::string comment = "x";
  for (int i = 0; i < 37; ++i) comment += "\x8B\x54";  // 亀
  comment += "\x8B";
  ASSERT_EQ(comment.size(), 76u);
  set_catalogue({{"CUT", comment}});
  g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
  show_entry_info(1, "A:\\LOGO\\CUT.LG");
  std::string shown = "x";
  for (int i = 0; i < 37; ++i) shown += "亀";
  // The lone lead byte is not part of the expected text, which covers columns 2 to 76.
  expect_stretch(3, {2, shown, CYAN});
  // If the lone byte were paired with the next byte sent, a following escape sequence would lose
  // its start and the location line could land in the wrong place.
  expect_stretch(2, {2, "A:\\logo\\", WHITE});
  expect_stretch(2, {10, "cut.lg", CYAN});
  EXPECT_EQ(screen().color(), WHITE);
}

}  // namespace
