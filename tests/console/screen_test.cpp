// Screen primitives: the colour table, cursor placement, clearing, the list
// frame, the page number and the key bar, on the screen model and, for the
// wire format itself, as bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/state.h"
#include "console/screen.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/testing.h"

namespace {

// Calls the screen primitives on a test console and checks them from two sides: the exact bytes
// sent, and the cells, cursor and attributes that the screen model derives from them. The bytes
// pile up from one call to the next, so tests clear them before the call they look at. The
// constants and small helpers here build expected byte strings for the frame and for cursor moves,
// independently of the functions under test. The fixture resets the global state and the console
// before each test, and tests that draw several times over the same place install a new console in
// between.
const std::string FRAME_TOP_LEFT = "\x86\x52";
const std::string FRAME_TOP_RIGHT = "\x86\x56";
const std::string FRAME_BOTTOM_LEFT = "\x86\x5A";
const std::string FRAME_BOTTOM_RIGHT = "\x86\x5E";
const std::string FRAME_HORIZONTAL = "\x86\xA3";
const std::string FRAME_SIDE = "\x86\x46";

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Takes row before column and counts from one, as the console does; move_cursor takes the column
// first and counts from zero.
std::string cup(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_global_state();
    test_platform::use_test_console();
  }

  static const ScreenModel& screen() { return test_platform::screen(); }

  // Writes text at a position and forgets the bytes, to set up a screen.
  static void paint(int col, int row, const std::string& text) {
    move_cursor(static_cast<int16_t>(col), static_cast<int16_t>(row));
    con_write(text.c_str());
    test_platform::clear_bytes();
  }
};

TEST_F(ScreenTest, ColourNumbersSelectTheConsoleCodes) {
  struct Row {
    int16_t number;
    int code;
  };
  // The codes are not 30 plus the number: 1 is blue and gives 34, while 2 is red and gives 31. The
  // last rows pin the reduction: 11 becomes 3, and -1 becomes 7, where a plain remainder in C++
  // would stay -1.
  const std::vector<Row> rows = {
      {0, 30}, {1, 34}, {2, 31}, {3, 35},  {4, 32},  {5, 36},
      {6, 33}, {7, 37}, {8, 30}, {11, 35}, {-1, 37},  // reduced modulo 8
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("colour " + std::to_string(row.number));
    test_platform::clear_bytes();
    set_color(row.number);
    EXPECT_EQ(test_platform::bytes(), "\x1b[" + std::to_string(row.code) + "m");
    EXPECT_EQ(screen().color(), row.code);
    EXPECT_FALSE(screen().reverse());

    test_platform::clear_bytes();
    set_reverse(row.number);
    // Colour and reverse travel in one sequence, so no separate colour change comes before it.
    EXPECT_EQ(test_platform::bytes(), "\x1b[" + std::to_string(row.code) + ";7m");
    EXPECT_EQ(screen().color(), row.code);
    EXPECT_TRUE(screen().reverse());

    test_platform::clear_bytes();
    // Returns to white and normal after the reverse setting, which also gives the next row a plain
    // start.
    reset_attributes();
    EXPECT_EQ(test_platform::bytes(), "\x1b[m");
    EXPECT_EQ(screen().color(), 37);
    EXPECT_FALSE(screen().reverse());
  }
}

TEST_F(ScreenTest, CursorPositionsCountFromZeroOnTheConsoleFromOne) {
  struct Row {
    int16_t col;
    int16_t row;
    std::string bytes;
  };
  // The column is given first here but comes second in the sequence: {77, 21} becomes 22;78.
  const std::vector<Row> rows = {
      {0, 0, "\x1b[1;1H"},
      {77, 21, "\x1b[22;78H"},
      {0, 23, "\x1b[24;1H"},
      {79, 24, "\x1b[25;80H"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes.substr(1));
    test_platform::clear_bytes();
    move_cursor(row.col, row.row);
    EXPECT_EQ(test_platform::bytes(), row.bytes);
    EXPECT_EQ(screen().cursor_col(), row.col);
    EXPECT_EQ(screen().cursor_row(), row.row);
  }
}

TEST_F(ScreenTest, ClearingAndCursorVisibility) {
  paint(40, 10, "X");
  clear_screen();
  // No cursor move is sent along; the clear sequence itself takes the cursor to the top left
  // corner, as the checks below show.
  EXPECT_EQ(test_platform::bytes(), "\x1b[2J");
  EXPECT_EQ(screen().cell(40, 10).text, " ");
  EXPECT_EQ(screen().cursor_col(), 0);
  EXPECT_EQ(screen().cursor_row(), 0);

  test_platform::clear_bytes();
  hide_cursor();
  // With this sequence h hides the cursor and l shows it, the reverse of what set and reset
  // suggest.
  EXPECT_EQ(test_platform::bytes(), "\x1b[>5h");
  EXPECT_FALSE(screen().cursor_visible());
  test_platform::clear_bytes();
  show_cursor();
  EXPECT_EQ(test_platform::bytes(), "\x1b[>5l");
  EXPECT_TRUE(screen().cursor_visible());
}

TEST_F(ScreenTest, PrintSpacesWritesOneBlankPerColumn) {
  struct Row {
    int16_t n;
    std::string bytes;
  };
  // Zero and negative counts write nothing, so a caller may pass a computed width that came out
  // below zero.
  const std::vector<Row> rows = {{-3, ""}, {0, ""}, {1, " "}, {5, "     "}};
  for (const Row& row : rows) {
    SCOPED_TRACE("n = " + std::to_string(row.n));
    test_platform::clear_bytes();
    print_spaces(row.n);
    EXPECT_EQ(test_platform::bytes(), row.bytes);
  }
}

TEST_F(ScreenTest, PromptLineIsBlankedUpToColumn78) {
  paint(0, 23, std::string(80, 'X'));
  clear_prompt_line();
  // 79 blanks from column 0 end at column 78. Column 79 is the last of the row and keeps its mark.
  EXPECT_EQ(test_platform::bytes(), "\x1b[24;1H" + std::string(79, ' '));
  EXPECT_EQ(screen().text(0, 23, 79), std::string(79, ' '));
  EXPECT_EQ(screen().cell(79, 23).text, "X");
  // Had the screen scrolled, the marks painted in row 23 would now stand in row 22.
  EXPECT_EQ(screen().cell(0, 22).text, " ");  // nothing scrolled
}

TEST_F(ScreenTest, ListFrameSurroundsTheGridInTheModeColour) {
  struct Row {
    const char* name;
    int16_t edit_mode;
    int code;
  };
  for (const Row& row : {Row{"edit mode: green", 1, 32}, Row{"load mode: cyan", 0, 36}}) {
    SCOPED_TRACE(row.name);
    // Needed because the frame does not clear anything: the other mode's pieces would otherwise
    // still be there.
    test_platform::use_test_console();
    g_state.edit_mode = row.edit_mode;
    paint(40, 10, "Z");
    draw_list_frame();

    // One column for each corner and 38 horizontal pieces of two make 78, columns 0 to 77.
    EXPECT_EQ(screen().text_utf8(0, 4, 78), "┏" + repeated("━", 38) + "┓");
    EXPECT_EQ(screen().text_utf8(0, 22, 78), "┗" + repeated("━", 38) + "┛");
    for (int frame_row = 5; frame_row <= 21; ++frame_row) {
      SCOPED_TRACE("row " + std::to_string(frame_row));
      EXPECT_EQ(screen().text_utf8(0, frame_row, 1), "┃");
      EXPECT_EQ(screen().text_utf8(77, frame_row, 1), "┃");
      EXPECT_EQ(screen().cell(0, frame_row).color, row.code);
      EXPECT_EQ(screen().cell(77, frame_row).color, row.code);
    }
    // Corner and side pieces take one column, the horizontal pieces two.
    EXPECT_EQ(screen().cell(0, 4).width, 1);
    EXPECT_EQ(screen().cell(1, 4).width, 2);
    EXPECT_EQ(screen().cell(77, 4).width, 1);
    EXPECT_EQ(screen().cell(77, 4).color, row.code);
    EXPECT_EQ(screen().cell(78, 4).text, " ");
    EXPECT_EQ(screen().cell(77, 22).color, row.code);
    EXPECT_EQ(screen().cell(40, 10).text, "Z");  // the inside is not cleared
    EXPECT_EQ(screen().color(), 37);
    // The bottom edge is in row 22 and ends with a line feed, which leaves the cursor at the start
    // of row 23.
    EXPECT_EQ(screen().cursor_row(), 23);
    EXPECT_EQ(screen().cursor_col(), 0);
  }
}

TEST_F(ScreenTest, ListFrameWireBytes) {
  g_state.edit_mode = EDIT_MODE;
  draw_list_frame();
  std::string expected =
      "\x1b[32m" + cup(5, 1) + FRAME_TOP_LEFT + repeated(FRAME_HORIZONTAL, 38) + FRAME_TOP_RIGHT + "\n";
  for (int row = 5; row <= 21; ++row) {
    // Each side piece is placed by its own cursor move, left at column 1 and right at column 78 in
    // console counting, so the inside is skipped and not overwritten.
    expected += cup(row + 1, 1) + FRAME_SIDE + "\n" + cup(row + 1, 78) + FRAME_SIDE + "\n";
  }
  // No cursor move comes before the bottom edge. The line feed after the last right side piece, in
  // row 21, already leads to the start of row 22, so changing that ending would misplace the edge.
  expected += FRAME_BOTTOM_LEFT + repeated(FRAME_HORIZONTAL, 38) + FRAME_BOTTOM_RIGHT + "\n" + "\x1b[37m";
  EXPECT_EQ(test_platform::bytes(), expected);
}

TEST_F(ScreenTest, PageNumberCountsPagesOf63Entries) {
  struct Row {
    int16_t last;
    int16_t page_index;
    const char* text;  // null: nothing written
  };
  // The page count is last / 63 + 1: 62 gives one page, 63 gives two and 629 gives ten. A last
  // index of -1 is an empty list.
  const std::vector<Row> rows = {
      {-1, 0, nullptr},    {0, 0, "Page 1/1"},   {62, 0, "Page 1/1"},  {63, 0, "Page 1/2"},
      {63, 1, "Page 2/2"}, {125, 1, "Page 2/2"}, {126, 2, "Page 3/3"}, {629, 9, "Page 10/10"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("last " + std::to_string(row.last) + ", page index " + std::to_string(row.page_index));
    // A new console per row also empties the byte record, so an empty list can be checked by the
    // absence of output.
    test_platform::use_test_console();
    g_state.page_index = row.page_index;
    draw_page_number(row.last);
    if (row.text == nullptr) {
      EXPECT_EQ(test_platform::bytes(), "");
      continue;
    }
    EXPECT_EQ(test_platform::bytes(), "\x1b[2;71H" + std::string(row.text) + "\n");
    // The padding makes the expected text ten columns wide whatever its length, so cells after a
    // short number must be blank.
    EXPECT_EQ(screen().text(70, 1, 10), (std::string(row.text) + "   ").substr(0, 10));
    EXPECT_EQ(screen().text(0, 1, 70), std::string(70, ' '));
    EXPECT_EQ(screen().cursor_col(), 0);
    // The line feed after the text moves the cursor to the start of the next row.
    EXPECT_EQ(screen().cursor_row(), 2);
  }
}

// From ten pages on a number can be shorter than the one it replaces, and
// from a hundred it is wider than the ten columns after column 70.
TEST_F(ScreenTest, LongPageNumbersLeaveNoDigitsBehindAndStayOnRow1) {
  struct Row {
    int16_t last;
    int16_t before;  // page index drawn first
    int16_t after;   // page index drawn over it
    int col;
    const char* shown;
  };
  // The starting column depends on the number of pages. With 12 pages the widest text, such as
  // 12/12, fits in ten columns from 70; with 100 it needs twelve, so it begins at 68. 32766 / 63 +
  // 1 gives 521 pages.
  const std::vector<Row> rows = {
      {755, 9, 8, 70, "Page 9/12 "},
      {6299, 99, 8, 68, "Page 9/100  "},
      {6299, 8, 99, 68, "Page 100/100"},
      {32766, 520, 0, 68, "Page 1/521  "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("last " + std::to_string(row.last) + ", page " + std::to_string(row.after + 1));
    test_platform::use_test_console();
    g_state.page_index = row.before;
    // The first draw leaves the longer or shorter number that the second has to cover: after
    // 10/12, the text 9/12 is one character shorter and its last column must become blank.
    draw_page_number(row.last);
    g_state.page_index = row.after;
    draw_page_number(row.last);
    EXPECT_EQ(screen().text(row.col, 1, 80 - row.col), row.shown);
    // A text running past column 79 would continue in row 2, so that row has to stay empty.
    EXPECT_EQ(screen().text(0, 2, 80), std::string(80, ' '));
  }
}

TEST_F(ScreenTest, KeyBarShowsFiveReversedLabelsOnRow23) {
  struct Label {
    int first_col;
    int cols;
    const char* text;
  };
  // The first label is 16 columns wide and the others 14. With one plain column between them they
  // start at 1, 18, 33, 48 and 63.
  const std::vector<Label> labels = {
      {1, 16, "f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ"}, {18, 14, " f･2 ﾃﾞｨﾚｸﾄﾘ  "}, {33, 14, " f･3 ドライブ "},
      {48, 14, " f･4 次ページ "},  {63, 14, " f･5 前ページ "},
  };
  // The marks show that the row is blanked before the labels are written, up to column 78.
  paint(0, 23, std::string(80, 'X'));
  draw_key_bar();
  for (const Label& label : labels) {
    SCOPED_TRACE(label.text);
    EXPECT_EQ(screen().text_utf8(label.first_col, 23, label.cols), label.text);
    for (int col = label.first_col; col < label.first_col + label.cols; ++col) {
      EXPECT_TRUE(screen().cell(col, 23).reverse) << "column " << col;
      EXPECT_EQ(screen().cell(col, 23).color, 37) << "column " << col;
    }
  }
  // The margin, the four gaps between the labels, and the two columns after the last label at 63
  // to 76.
  for (int col : {0, 17, 32, 47, 62, 77, 78}) {
    EXPECT_EQ(screen().cell(col, 23).text, " ") << "column " << col;
    EXPECT_FALSE(screen().cell(col, 23).reverse) << "column " << col;
  }
  EXPECT_EQ(screen().cell(79, 23).text, "X");
  EXPECT_FALSE(screen().reverse());
}

TEST_F(ScreenTest, KeyBarWireBytes) {
  draw_key_bar();
  // The row is blanked first, then the cursor goes back to column 1, one to the right of the edge.
  std::string expected = "\x1b[24;1H" + std::string(79, ' ') + "\x1b[24;2H";
  for (const char* label :
       {"f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ", " f･2 ﾃﾞｨﾚｸﾄﾘ  ", " f･3 ドライブ ", " f･4 次ページ ", " f･5 前ページ "}) {
    std::string sjis;
    ASSERT_TRUE(utf8_to_sjis(label, &sjis));
    // The attributes are reset before the blank, so the gap between two labels is plain; with the
    // order swapped it would be reversed as well.
    expected += "\x1b[37;7m" + sjis + "\x1b[m ";
  }
  EXPECT_EQ(test_platform::bytes(), expected);
}

}  // namespace
