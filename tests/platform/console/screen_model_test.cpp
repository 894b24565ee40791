/*
 * Feeds console bytes to a ScreenModel and checks the grid of cells it ends with, along with the
 * cursor, attributes, bell count and switches; nothing is rendered. Most tests walk a table, and
 * each table case starts from a new model, so no case depends on another. Positions inside the
 * input count from 1, as the escape sequences do, while the expected columns and rows count from
 * 0. The last test compares two models fed the same stream in different portions.
 */
#include "platform/console/screen_model.h"

#include "platform/codeset/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Test input written in UTF-8, as the Shift-JIS bytes the console gets.
std::string sj(const char* utf8) { return sjis_literal(utf8); }

// col, row and ncols choose the columns to read back, counted in columns and not in characters: 漢
// alone fills ncols 2. The cursor fields give its place after the whole input.
struct TextCase {
  const char* name;
  std::string input;
  int col, row, ncols;
  const char* expected;  // UTF-8 of the cells col .. col + ncols - 1 of row
  int cursor_col, cursor_row;
};

// Two rules explain many rows. A character in column 79 leaves the cursor there, and the wrap
// happens only when another character comes, so "Page 10/10" filling columns 70 to 79 and then CR
// LF leads to the next row without a blank one between. Two-byte codes with lead byte 85, or 86
// with a trail up to 9E, take one column and other two-byte codes take two: the x after 86 9E
// lands in column 1, after 86 9F in column 2.
const TextCase TEXT_CASES[] = {
    {"plain text", "AB", 0, 0, 3, "AB ", 2, 0},
    {"position from 1", "\x1b[3;5Hx", 4, 2, 1, "x", 5, 2},
    {"position kept on the screen", "\x1b[99;99Hx", 79, 24, 1, "x", 79, 24},
    {"position 0 is 1", "\x1b[0;0Hx", 0, 0, 1, "x", 1, 0},
    {"line feed keeps the column", "ab\ncd", 2, 1, 2, "cd", 4, 1},
    {"carriage return and line feed", "ab\r\ncd", 0, 1, 2, "cd", 2, 1},
    {"clear and home", "abc\x1b[5;5Hd\x1b[2Jx", 0, 0, 3, "x  ", 1, 0},
    {"cleared cell", "\x1b[5;5Hd\x1b[2J", 4, 4, 1, " ", 0, 0},
    {"wrap deferred at column 79", "\x1b[1;80HA", 79, 0, 1, "A", 79, 0},
    {"wrap taken by the next character", "\x1b[1;80HAB", 0, 1, 1, "B", 1, 1},
    {"line end then CR LF adds no blank row", "\x1b[2;71HPage 10/10\r\nz", 0, 2, 1, "z", 1, 2},
    {"position cancels the wrap", "\x1b[1;80HA\x1b[3;1HB", 0, 2, 1, "B", 1, 2},
    {"line feed at the last row scrolls", "\x1b[25;1Hlast\r\nnew", 0, 23, 4, "last", 3, 24},
    {"new last row", "\x1b[25;1Hlast\r\nnew", 0, 24, 4, "new ", 3, 24},
    {"wrap at the bottom scrolls", "\x1b[25;80HXY", 79, 23, 1, "X", 1, 24},
    {"wide character at column 79 wraps", sj("\x1b[1;80H漢"), 0, 1, 2, "漢", 2, 1},
    {"column 79 left blank by it", sj("\x1b[1;80H漢"), 79, 0, 1, " ", 2, 1},
    {"half-width katakana one column", sj("ｶﾚﾝﾄ･x"), 0, 0, 6, "ｶﾚﾝﾄ･x", 6, 0},
    {"kanji two columns", sj("漢字x"), 0, 0, 5, "漢字x", 5, 0},
    {"one-column line pieces", "\x86\x52\x86\x46\x86\x56", 0, 0, 3, "┏┃┓", 3, 0},
    {"two-column line piece", "\x86\xA3x", 0, 0, 3, "━x", 3, 0},
    {"first half-width row code", "\x85\x40x", 1, 0, 1, "x", 2, 0},
    {"last half-width row code", "\x86\x9Ex", 1, 0, 1, "x", 2, 0},
    {"code after the half-width rows", "\x86\x9Fx", 2, 0, 1, "x", 3, 0},
    {"code before the half-width rows", "\x84\xFCx", 2, 0, 1, "x", 3, 0},
    {"frame line covers 78 columns",
     std::string("\x86\x52") +
         [] {
           // The corner and 38 two-column pieces fill columns 0 to 76, so the right corner falls
           // in column 77.
           std::string line;
           for (int i = 0; i < 38; ++i) line += "\x86\xA3";
           return line;
         }() +
         "\x86\x56",
     77, 0, 1, "┓", 78, 0},
    {"control bytes dropped",
     "a\x01\t\x0c\x7f"
     "b",
     0, 0, 3, "ab ", 2, 0},
    {"backspace one column back", "abc\x08\x08X", 0, 0, 3, "aXc", 2, 0},
    {"backspace stops at column 0", "a\x08\x08\x08X", 0, 0, 2, "X ", 1, 0},
    {"backspace after column 79 stays on it", std::string(80, 'a') + "\x08X", 78, 0, 2, "aX", 79, 0},
    {"lead byte without trail dropped", "\x82 A", 0, 0, 3, " A ", 2, 0},
    {"lead byte then escape", "\x82\x1b[2;2HA", 1, 1, 1, "A", 2, 1},
    {"unknown sequence dropped", "a\x1b[5Ab\x1b[?25lc", 0, 0, 4, "abc ", 3, 0},
    {"home without numbers dropped", "\x1b[3;3Ha\x1b[Hb", 2, 2, 2, "ab", 4, 2},
    {"cursor move with three numbers dropped", "\x1b[3;3;3Hx", 0, 0, 1, "x", 1, 0},
    {"two-byte escape dropped",
     "a\x1b"
     "7b\x1b(Bc",
     0, 0, 3, "abc", 3, 0},
    {"string command dropped whole",
     "a\x1b]0;title\x07"
     "b\x1bPq#0\x1b\\c",
     0, 0, 4, "abc ", 3, 0},
    {"cancelled sequence", "\x1b[3\x18x", 0, 0, 1, "x", 1, 0},
    {"line feed inside a sequence acts", "ab\x1b[\n3;3Hx", 2, 2, 1, "x", 3, 2},
    {"over-long sequence dropped", "\x1b[00000000000000000000000000000000001;5Hx", 0, 0, 1, "x", 1, 0},
    {"single bytes that are no character", "\x80\xA0\xFD", 0, 0, 3, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3, 0},
};

// googletest finds this overload through the namespace of TextCase and prints the name in failure
// messages where it would otherwise dump the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ScreenModelText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScreenModelText, ShowsTextAndCursor) {
  const TextCase& c = GetParam();
  ScreenModel screen;
  screen.feed(c.input);
  EXPECT_EQ(screen.text_utf8(c.col, c.row, c.ncols), c.expected);
  EXPECT_EQ(screen.cursor_col(), c.cursor_col);
  EXPECT_EQ(screen.cursor_row(), c.cursor_row);
}

std::string case_name(const ::testing::TestParamInfo<TextCase>& info) {
  std::string name;
  // googletest accepts only letters, digits and underscores in these names and needs them unique,
  // so two table names that differ in punctuation alone would clash. The cast is needed because
  // isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenModelText, ::testing::ValuesIn(TEXT_CASES), case_name);

struct AttributeCase {
  const char* input;  // ends with the character whose cell is checked
  int color;
  bool reverse;
};

TEST(ScreenModel, ColoursAndReverse) {
  // Colour 37 without reverse is the start state, and \x1b[m returns to it. A colour sent alone
  // also ends reverse. Sequences outside the known forms change nothing: 38, 1 and 0 leave colour
  // 32 as it was, and 36;5 is dropped whole, so not even its 36 counts. Clearing the screen keeps
  // the current colour.
  const AttributeCase cases[] = {
      {"A", 37, false},
      {"\x1b[32mA", 32, false},
      {"\x1b[37;7mA", 37, true},
      {"\x1b[36;7m\x1b[mA", 37, false},
      {"\x1b[35;7m\x1b[36mA", 36, false},
      {"\x1b[32m\x1b[38mA", 32, false},
      {"\x1b[32m\x1b[1mA", 32, false},
      {"\x1b[32m\x1b[0mA", 32, false},
      {"\x1b[36;5mA", 37, false},
      {"\x1b[7mA", 37, false},
      {"\x1b[33m\x1b[2JA", 33, false},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    ScreenModel screen;
    screen.feed(c.input);
    // The cell just left of the cursor is the one written last. This holds because no input ends
    // in column 79, where the cursor would not move on.
    const ScreenCell& cell = screen.cell(screen.cursor_col() - 1, screen.cursor_row());
    EXPECT_EQ(cell.text, "A");
    EXPECT_EQ(cell.color, c.color);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
}

TEST(ScreenModel, CursorAndFunctionLineSwitches) {
  struct Case {
    const char* input;
    bool cursor_visible;
    bool function_line_hidden;
  };
  // Only the forms with > and the numbers 1 or 5 act. The last case sends near misses without >,
  // with ? or with 25, and the state stays as at the start. Clearing the screen leaves both
  // switches alone.
  const Case cases[] = {
      {"", true, false},
      {"\x1b[>5h", false, false},
      {"\x1b[>5h\x1b[>5l", true, false},
      {"\x1b[>1h", true, true},
      {"\x1b[>1h\x1b[>1l", true, false},
      {"\x1b[>1h\x1b[>5h\x1b[2J", false, true},
      {"\x1b[5h\x1b[?5h\x1b[?25l\x1b[>25h\x1b[1h", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    ScreenModel screen;
    screen.feed(c.input);
    EXPECT_EQ(screen.cursor_visible(), c.cursor_visible);
    EXPECT_EQ(screen.function_line_hidden(), c.function_line_hidden);
  }
}

TEST(ScreenModel, BellIsCountedAndShowsNothing) {
  ScreenModel screen;
  // Split so that the a is not read as part of the hex escape, which would make it \x7a, the
  // letter z.
  screen.feed(
      "\x07"
      "a\x07");
  EXPECT_EQ(screen.bell_count(), 2);
  EXPECT_EQ(screen.text_utf8(0, 0, 2), "a ");
  EXPECT_EQ(screen.cursor_col(), 1);
}

// Rows of cells as "text/width" for each cell, to show how wide characters
// and their padding sit.
std::string cell_layout(const ScreenModel& screen, int row, int ncols) {
  std::string out;
  for (int col = 0; col < ncols; ++col) {
    const ScreenCell& cell = screen.cell(col, row);
    // A padding cell is shown as _0 whatever its text is, so "ab" and a kanji give a1b1, the kanji
    // with 2, then _0.
    out += cell.width == 0 ? std::string("_") : cell.text;
    out += std::to_string(cell.width);
  }
  return out;
}

TEST(ScreenModel, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  struct Case {
    const char* name;
    std::string input;
    std::string layout;  // first four cells of row 0
  };
  const std::string kan = "\x8A\xBF";  // 漢
  const std::string ji = "\x8E\x9A";   // 字
  // A blank takes the place of the half left over. In the fourth case two kanji fill columns 0-1
  // and 2-3, and a third written at columns 1-2 cuts both, so columns 0 and 3 become blanks of
  // width 1.
  const Case cases[] = {
      {"wide character", "ab" + kan, "a1b1" + kan + "2_0"},
      {"left half overwritten", kan + "\x1b[1;1Hx", "x1 1 1 1"},
      {"right half overwritten", kan + "\x1b[1;2Hx", " 1x1 1 1"},
      {"wide over the right half of one and the left of another", kan + kan + "\x1b[1;2H" + ji, " 1" + ji + "2_0 1"},
      {"wide over wide exactly", kan + "\x1b[1;1H" + ji, ji + "2_0 1 1"},
      {"one-column line piece is no wide character", "\x86\x46\x86\x46\x1b[1;2Hx",
       "\x86\x46"
       "1x1 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    screen.feed(c.input);
    EXPECT_EQ(cell_layout(screen, 0, 4), c.layout);
  }
}

TEST(ScreenModel, WideCharacterKeepsItsAttributeOnBothHalves) {
  ScreenModel screen;
  screen.feed("\x1b[36;7m\x8A\xBF");
  // The padding cell in column 1 must hold the attributes itself, not only the cell with the text.
  for (int col : {0, 1}) {
    SCOPED_TRACE(col);
    EXPECT_EQ(screen.cell(col, 0).color, 36);
    EXPECT_TRUE(screen.cell(col, 0).reverse);
  }
}

TEST(ScreenModel, ScrollMovesCellsWithTheirAttributes) {
  ScreenModel screen;
  // The text is on row 1 and the line feed on row 24 scrolls it to row 0. The attribute is reset
  // before the scroll, so the green found there can only come from the moved cell.
  screen.feed("\x1b[2;1H\x1b[32mtop\x1b[m\x1b[25;1H\n");
  EXPECT_EQ(screen.text_utf8(0, 0, 3), "top");
  EXPECT_EQ(screen.cell(0, 0).color, 32);
  EXPECT_EQ(screen.text_utf8(0, 24, 3), "   ");
}

// The screen only depends on the bytes, not on how they are split into
// writes: a stream fed whole and fed byte by byte gives the same cells.
TEST(ScreenModel, ResultDoesNotDependOnHowBytesAreSplit) {
  // Holds what could go wrong at a split: switches, two-byte characters, a string command, a wrap
  // at column 79 and, at the very end, a lead byte whose trail never comes.
  std::string stream = "\x1b[>1h\x1b[>5h\x1b[37m\x1b[2J\x1b[5;1H\x1b[36m\x86\x52";
  for (int i = 0; i < 38; ++i) stream += "\x86\xA3";
  stream += "\x86\x56\r\n\x1b[24;2H\x1b[37;7m\x66\xA5\x31 \xB6\xDA\xDD\xC4\x1b[m \x8E\x9F\x83\x79\x81\x5B\x83\x57\x07";
  stream += "\x1b]0;x\x07\x1b[1;80Hab\x82";
  ScreenModel whole;
  whole.feed(stream);
  ScreenModel pieces;
  // Every sequence and every two-byte character is cut here, so the model must keep its unfinished
  // state from one call to the next.
  for (char c : stream) pieces.feed_byte(static_cast<unsigned char>(c));
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    for (int col = 0; col < ScreenModel::COLS; ++col) {
      SCOPED_TRACE(testing::Message() << "col " << col << " row " << row);
      EXPECT_EQ(pieces.cell(col, row), whole.cell(col, row));
    }
  }
  EXPECT_EQ(pieces.cursor_col(), whole.cursor_col());
  EXPECT_EQ(pieces.cursor_row(), whole.cursor_row());
  // The stream has two 07 bytes, but the second ends the string command and is not a bell.
  EXPECT_EQ(pieces.bell_count(), 1);
  EXPECT_FALSE(pieces.cursor_visible());
}

}  // namespace
