/*
 * Draws single cells and whole pages of the file grid on a test console and checks the text,
 * colours and bytes that result. A cell is drawn from a path alone; a page takes its cells from
 * the list in g_state, starting at the entry that page_index selects. The caller gets the last
 * filled slot from last_slot_on_page, which depends on the same page_index, so the index must be
 * set before either call.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/state.h"
#include "console/screen.h"
#include "filelist/entry_list.h"
#include "filelist/grid.h"
#include "list_fixture.h"
#include "platform/testing.h"

namespace {

using test_platform::screen;

const std::string BLANK_CELL = BLANK_ENTRY_TEXT;

// A page has 7 columns and 9 rows, 63 slots. Cells start every 11 columns and every 2 rows from
// column 2, row 5: slot 10 lies at column 35, row 7, and slot 62 at column 68, row 21.
int16_t slot_col(int slot) { return static_cast<int16_t>(2 + 11 * (slot % 7)); }
int16_t slot_row(int slot) { return static_cast<int16_t>(5 + 2 * (slot / 7)); }

TEST(DrawCell, ShowsTheFileNameCutAtItsFirstDotInEightColumns) {
  struct Row {
    const char* what;
    // A pointer, so that a row can pass null. The paths joined at run time are kept in named
    // strings below, which must live as long as the rows.
    const char* path;
    std::string cell;
  };
  const std::string new_file = NEW_FILE_TEXT;
  const std::string so = "\x83\x5C";  // ソ: its trail byte is a backslash
  const std::string so_path = "A:\\" + so + "\\" + so + "FT.LG";
  const std::string current_new_file = "\\" + new_file;
  const std::string typed_new_file = "A:\\WORK\\\\" + new_file;
  const Row rows[] = {
      {"full_path", "A:\\LOGO\\TURTLE.LG", "TURTLE  "},
      {"bare_name_same_as_full_path", "TURTLE.LG", "TURTLE  "},
      {"two_dots_first_wins", "A:\\LOGO\\A.B.LG", "A       "},
      {"dot_in_directory_ignored", "A:\\OLD.DIR\\CAT.LG", "CAT     "},
      {"eight_bytes_exactly", "A:\\LOGO\\ABCDEFGH.LG", "ABCDEFGH"},
      {"longer_name_cut", "A:LONGERNAME.LG", "LONGERNA"},
      {"slash_separator", "A:\\LOGO/SUB/DOG.LG", "DOG     "},
      {"line_feed_cut", "A:\\LOGO\\CAT\n", "CAT     "},
      {"no_extension", "A:\\LOGO\\CAT", "CAT     "},
      {"only_an_extension", "A:\\LOGO\\.LG", BLANK_CELL},
      {"double_byte_name_with_5c_trail", so_path.c_str(), so + "FT    "},
      {"new_file_of_current_dir", current_new_file.c_str(), new_file},
      {"new_file_of_typed_dir", typed_new_file.c_str(), new_file},
      {"blank_entry", BLANK_ENTRY_TEXT, BLANK_CELL},
      {"empty_path", "", BLANK_CELL},
      {"null_path", nullptr, BLANK_CELL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test_platform::use_test_console();
    draw_cell(24, 9, row.path);
    EXPECT_EQ(screen().text(24, 9, 8), row.cell);
    EXPECT_EQ(screen().text(32, 9, 3), "   ");
  }
}

TEST(DrawCell, WireFormatIsCursorThenEightBytesAndALineFeed) {
  test_platform::use_test_console();
  draw_cell(13, 7, "A:\\LOGO\\TURTLE.LG");
  // The zero-based column 13 and row 7 go out as one-based row 8, column 14. The match covers the
  // whole output, so draw_cell may send no colour sequence of its own.
  EXPECT_EQ(test_platform::bytes(), "\x1b[8;14HTURTLE  \n");
}

TEST(DrawCell, DrawsInTheColourTheCallerSelected) {
  test_platform::use_test_console();
  set_reverse(COLOR_WHITE);
  draw_cell(2, 5, "CAT.LG");
  reset_attributes();
  set_color(COLOR_CYAN);
  draw_cell(13, 5, "DOG.LG");
  for (int col = 0; col < 8; ++col) {
    SCOPED_TRACE(col);
    EXPECT_TRUE(screen().cell(2 + col, 5).reverse);
    EXPECT_EQ(screen().cell(2 + col, 5).color, 37);
    EXPECT_FALSE(screen().cell(13 + col, 5).reverse);
    EXPECT_EQ(screen().cell(13 + col, 5).color, 36);
  }
}

class DrawPage : public testing::Test {
 protected:
  void SetUp() override {
    // 100 is the last index, not the count: 101 entries put 63 on the first page and 38 on the
    // second.
    last_ = list_fixture::numbered_list(100);
    test_platform::use_test_console();
    // The key bar is drawn alone first and kept as the reference; the second console then gives
    // the test an empty screen.
    draw_key_bar();
    key_bar_ = screen().text(0, 23, 80);
    for (int col = 0; col < 80; ++col) key_bar_reverse_ += screen().cell(col, 23).reverse ? 'R' : '.';
    test_platform::use_test_console();
  }

  void expect_key_bar() {
    EXPECT_EQ(screen().text(0, 23, 80), key_bar_);
    std::string reverse;
    for (int col = 0; col < 80; ++col) reverse += screen().cell(col, 23).reverse ? 'R' : '.';
    EXPECT_EQ(reverse, key_bar_reverse_);
  }

  // Cells of slots 0 to 62 against the entries from first on, blank past filled.
  void expect_cells(int first, int filled) {
    for (int slot = 0; slot < 63; ++slot) {
      SCOPED_TRACE(slot);
      std::string cell = slot < filled ? list_fixture::numbered_cell(first + slot) : BLANK_CELL;
      EXPECT_EQ(screen().text(slot_col(slot), slot_row(slot), 8), cell);
      EXPECT_EQ(screen().cell(slot_col(slot), slot_row(slot)).color, 37);
      EXPECT_FALSE(screen().cell(slot_col(slot), slot_row(slot)).reverse);
    }
  }

  int16_t last_ = -1;
  std::string key_bar_;
  std::string key_bar_reverse_;
};

TEST_F(DrawPage, FullPageInWhiteWithPageNumberAndKeyBar) {
  // Leaves another colour active, so white cells show that draw_page selects its own.
  set_color(COLOR_CYAN);
  g_state.page_index = 0;
  draw_page(PAGE_WITH_KEY_BAR, last_slot_on_page(last_), last_);
  expect_cells(0, 63);
  EXPECT_EQ(screen().text(70, 1, 8), "Page 1/2");
  expect_key_bar();
}

TEST_F(DrawPage, ShortLastPageBlanksTheCellsPastTheLastEntry) {
  // Fills all 63 cells first. On the second page slots 38 to 62 have no entry, and the old names
  // there must be overwritten.
  draw_page(PAGE_WITH_KEY_BAR, last_slot_on_page(last_), last_);
  g_state.page_index = 1;
  ASSERT_EQ(last_slot_on_page(last_), 37);
  draw_page(PAGE_WITH_KEY_BAR, 37, last_);
  expect_cells(63, 38);
  EXPECT_EQ(screen().text(70, 1, 8), "Page 2/2");
  expect_key_bar();
}

TEST_F(DrawPage, FlagZeroLeavesPageNumberAndPromptLineAlone) {
  draw_page(PAGE_CELLS_ONLY, 62, last_);
  expect_cells(0, 63);
  // Looks at the bytes as well as the screen, so a page number drawn and then erased would also be
  // found.
  EXPECT_EQ(test_platform::bytes().find("Page"), std::string::npos);
  EXPECT_EQ(screen().text(0, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen().text(0, 23, 80), std::string(80, ' '));
}

TEST_F(DrawPage, NoListDrawsBlankCellsAndNoPageNumber) {
  list_fixture::start_without_list();
  test_platform::use_test_console();
  draw_page(PAGE_WITH_KEY_BAR, last_slot_on_page(-1), -1);
  expect_cells(0, 0);
  EXPECT_EQ(screen().text(0, 1, 80), std::string(80, ' '));
  expect_key_bar();
}

TEST(LastSlotOnPage, IsSixtyTwoExceptOnTheLastPage) {
  struct Row {
    int16_t page;
    int16_t last;
    int16_t slot;
  };
  // The slot is the last index less 63 for each earlier page, at most 62: page 520 starts at entry
  // 32760, so 32767 gives 7. Without a list, -1 comes back as -1.
  const Row rows[] = {{0, -1, -1}, {0, 0, 0},    {0, 10, 10},  {0, 62, 62},      {0, 63, 62},
                      {1, 63, 0},  {0, 100, 62}, {1, 100, 37}, {519, 32767, 62}, {520, 32767, 7}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "page " << row.page << " last " << row.last);
    g_state.page_index = row.page;
    EXPECT_EQ(last_slot_on_page(row.last), row.slot);
  }
  g_state.page_index = 0;
}

}  // namespace
