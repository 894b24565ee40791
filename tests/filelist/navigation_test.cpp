/*
 * Drives the cursor and page keys of the file grid and checks the returned entry index, the page
 * and cursor kept in g_state, and the text on the test screen. show_entry() first puts state and
 * screen where the key loop would wait, then press() runs one key on them; page_last_slot passes
 * between the two as the caller's variable. The table pins exact results for lists at the limits,
 * while the sweep checks general rules from every entry of small lists. The click test at the end
 * needs no list.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>

#include "common/state.h"
#include "console/screen.h"
#include "filelist/entry_list.h"
#include "filelist/grid.h"
#include "list_fixture.h"
#include "platform/testing.h"

namespace {

using test_platform::screen;

enum class Key { right, left, up, down, roll_up, roll_down };

struct KeyName {
  Key key;
  const char* name;
};

// Every key of the grid with its name; the sweep walks this table.
constexpr KeyName KEY_NAMES[] = {
    {Key::right, "right"}, {Key::left, "left"},       {Key::up, "up"},
    {Key::down, "down"},   {Key::roll_up, "roll_up"}, {Key::roll_down, "roll_down"},
};
// roll_down is 5, so six rows are required. It has to stay the last key: one inserted before it
// without a table row then stops the build instead of slipping out of the sweep.
static_assert(std::size(KEY_NAMES) == static_cast<size_t>(Key::roll_down) + 1, "one name per key");

const char* key_name(Key key) {
  for (const KeyName& entry : KEY_NAMES) {
    if (entry.key == key) return entry.name;
  }
  return "?";
}

bool is_cursor_key(Key key) { return key != Key::roll_up && key != Key::roll_down; }

// What the key loop does with the key: the main driver's variables passed
// as the operations take them.
int16_t press(Key key, int16_t* page_last_slot, int16_t last_index, int16_t current_index) {
  // Left, right and the page keys may land on another page and so get a pointer to rewrite
  // page_last_slot; up and down wrap within their page and only read it.
  switch (key) {
    case Key::right:
      return cursor_right(page_last_slot, last_index, current_index);
    case Key::left:
      return cursor_left(page_last_slot, last_index, current_index);
    case Key::up:
      return cursor_up(*page_last_slot, last_index, current_index);
    case Key::down:
      return cursor_down(*page_last_slot, last_index, current_index);
    case Key::roll_up:
      return next_page(page_last_slot, last_index, current_index);
    case Key::roll_down:
      return previous_page(page_last_slot, last_index, current_index);
  }
  return current_index;
}

int16_t slot_col(int slot) { return static_cast<int16_t>(2 + 11 * (slot % 7)); }
int16_t slot_row(int slot) { return static_cast<int16_t>(5 + 2 * (slot / 7)); }

// Puts the page view on entry `from` of a list with last index `last`, as it
// stands when the key loop waits: page drawn, highlight on the entry.
int16_t show_entry(int16_t last, int16_t from) {
  // 63 slots fill a page, so entry 83 is slot 20 of page 1. The page index goes into the state
  // first because last_slot_on_page() is given only the last index, yet has to answer 62 for page
  // 0 and 37 for page 1 of the same list of last 100.
  g_state.page_index = static_cast<int16_t>(last >= 0 ? from / 63 : 0);
  int16_t page_last_slot = last_slot_on_page(last);
  int slot = from - g_state.page_index * 63;
  g_state.cursor_col = slot_col(slot);
  g_state.cursor_row = slot_row(slot);
  test_platform::use_test_console();
  if (last >= 0) draw_page(PAGE_WITH_KEY_BAR, page_last_slot, last);
  // The highlight is the entry's cell drawn again in reverse, after the page so that the page does
  // not paint over it. Without a list, index 0 is used whatever `from` says.
  set_reverse(COLOR_WHITE);
  draw_cell(g_state.cursor_col, g_state.cursor_row, g_state.entry_paths[last >= 0 ? from : 0]);
  reset_attributes();
  // Drops the bytes of this setup, its own page number included, so that a later search for "Page
  // " finds only what the key sent.
  test_platform::clear_bytes();
  return page_last_slot;
}

std::string page_number_text(int16_t page, int16_t last) {
  return "Page " + std::to_string(page + 1) + "/" + std::to_string(last / 63 + 1);
}

void build_list(int16_t last) {
  if (last >= 0) {
    list_fixture::numbered_list(last);
  } else {
    list_fixture::start_without_list();
  }
}

// One key press: `last`, `key` and `from` are the input, the rest is expected. `from` and `to`
// index the whole list, while `slot_last` counts within the page, as 37 for entry 100 on page 1.
struct NavCase {
  int16_t last;
  Key key;
  int16_t from;
  int16_t to;
  int16_t page;
  int16_t slot_last;
  int16_t col;
  int16_t row;
  bool redrawn;
};

std::ostream& operator<<(std::ostream& out, const NavCase& c) {
  return out << key_name(c.key) << " on " << c.from << " of last " << c.last;
}

// Building a list of 32768 entries for every row would be slow: a row reuses
// the list the row before built when it is the same.
bool numbered_list_in_place(int16_t last) {
  // The order of the conditions matters: a negative `last` must not index the array, and the slot
  // count shows that entry `last` exists before its pointer is read. `last + 1` is computed as
  // int, so 32767 gives 32768 without overflow.
  return last >= 0 && g_state.entry_slots == last + 1 && g_state.entry_paths[last] != nullptr &&
         list_fixture::numbered_path(last) == g_state.entry_paths[last];
}

class Navigation : public testing::TestWithParam<NavCase> {};

TEST_P(Navigation, MovesRedrawsAndKeepsThePageState) {
  const NavCase& c = GetParam();
  if (!numbered_list_in_place(c.last)) build_list(c.last);
  int16_t page_last_slot = show_entry(c.last, c.from);
  // Saved now because the key overwrites the cursor in g_state, and the old cell is inspected
  // later.
  int16_t old_col = g_state.cursor_col;
  int16_t old_row = g_state.cursor_row;

  int16_t current = press(c.key, &page_last_slot, c.last, c.from);

  EXPECT_EQ(current, c.to);
  EXPECT_EQ(g_state.page_index, c.page);
  EXPECT_EQ(page_last_slot, c.slot_last);
  EXPECT_EQ(g_state.cursor_col, c.col);
  EXPECT_EQ(g_state.cursor_row, c.row);
  bool redrawn = test_platform::bytes().find("Page ") != std::string::npos;
  EXPECT_EQ(redrawn, c.redrawn) << "page redrawn";

  if (c.last < 0) {
    EXPECT_EQ(test_platform::bytes(), "") << "nothing may be drawn without a list";
    return;
  }
  // The old highlight is gone whenever anything was drawn over it.
  bool cleared = c.redrawn || is_cursor_key(c.key);
  // Holds even when the key does not move: up on entry 4 of last 10 returns 4 and still expects
  // the cell plain, so drawing the new highlight is left to the caller of these operations. A page
  // key on a one-page list does not redraw, and there the old highlight must remain.
  EXPECT_EQ(!screen().cell(old_col, old_row).reverse, cleared) << "old highlight cleared";
  // The screen shows the page the state names, with the new entry under the cursor.
  std::string page_number = page_number_text(c.page, c.last);
  // Page numbers end at column 79 at the latest.
  std::string widest = page_number_text(static_cast<int16_t>(c.last / 63), c.last);
  // The column follows the widest number the list can show, not the current one, so it stays put
  // from page to page. Last 100 gives 8 characters and column 70; last 32767 gives 12 characters
  // and column 80 - 12 = 68, also on its first page.
  int number_col = widest.size() > 10 ? 80 - static_cast<int>(widest.size()) : 70;
  EXPECT_EQ(screen().text(number_col, 1, static_cast<int>(page_number.size())), page_number);
  EXPECT_EQ(screen().text(2, 5, 8), list_fixture::numbered_cell(c.page * 63));
  EXPECT_EQ(screen().text(c.col, c.row, 8), list_fixture::numbered_cell(c.to));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, Navigation, testing::Values(
    //      last   key             from   to     page slot_last col row redrawn
    // last 100: page 0 full, page 1 holds 63 to 100 (last slot 37).
    NavCase{100,   Key::right,     62,    63,    1,   37,       2,  5,  true},
    NavCase{100,   Key::right,     100,   0,     0,   62,       2,  5,  true},
    NavCase{100,   Key::left,      0,     100,   1,   37,       24, 15, true},
    NavCase{100,   Key::left,      63,    62,    0,   62,       68, 21, true},
    NavCase{100,   Key::up,        66,    94,    1,   37,       35, 13, false},
    NavCase{100,   Key::up,        65,    100,   1,   37,       24, 15, false},
    NavCase{100,   Key::down,      94,    66,    1,   37,       35, 5,  false},
    NavCase{100,   Key::up,        3,     59,    0,   62,       35, 21, false},
    NavCase{100,   Key::down,      59,    3,     0,   62,       35, 5,  false},
    NavCase{100,   Key::roll_up,   50,    100,   1,   37,       24, 15, true},
    NavCase{100,   Key::roll_up,   20,    83,    1,   37,       68, 9,  true},
    NavCase{100,   Key::roll_up,   70,    7,     0,   62,       2,  7,  true},
    NavCase{100,   Key::roll_down, 70,    7,     0,   62,       2,  7,  true},
    NavCase{100,   Key::roll_down, 83,    20,    0,   62,       68, 9,  true},
    NavCase{100,   Key::roll_down, 50,    100,   1,   37,       24, 15, true},
    NavCase{100,   Key::right,     5,     6,     0,   62,       68, 5,  false},
    NavCase{100,   Key::right,     6,     7,     0,   62,       2,  7,  false},
    NavCase{100,   Key::right,     99,    100,   1,   37,       24, 15, false},
    NavCase{100,   Key::left,      7,     6,     0,   62,       68, 5,  false},
    NavCase{100,   Key::left,      64,    63,    1,   37,       2,  5,  false},
    NavCase{100,   Key::up,        10,    3,     0,   62,       35, 5,  false},
    NavCase{100,   Key::down,      3,     10,    0,   62,       35, 7,  false},
    // last 62: one full page.
    NavCase{62,    Key::roll_up,   30,    30,    0,   62,       24, 13, false},
    NavCase{62,    Key::roll_down, 30,    30,    0,   62,       24, 13, false},
    NavCase{62,    Key::right,     62,    0,     0,   62,       2,  5,  false},
    NavCase{62,    Key::left,      0,     62,    0,   62,       68, 21, false},
    NavCase{62,    Key::down,      60,    4,     0,   62,       46, 5,  false},
    NavCase{62,    Key::up,        4,     60,    0,   62,       46, 21, false},
    NavCase{62,    Key::up,        6,     62,    0,   62,       68, 21, false},
    // last 63: page 1 holds entry 63 alone.
    NavCase{63,    Key::right,     62,    63,    1,   0,        2,  5,  true},
    NavCase{63,    Key::roll_up,   10,    63,    1,   0,        2,  5,  true},
    NavCase{63,    Key::roll_down, 10,    63,    1,   0,        2,  5,  true},
    NavCase{63,    Key::left,      0,     63,    1,   0,        2,  5,  true},
    NavCase{63,    Key::right,     63,    0,     0,   62,       2,  5,  true},
    NavCase{63,    Key::left,      63,    62,    0,   62,       68, 21, true},
    NavCase{63,    Key::up,        63,    63,    1,   0,        2,  5,  false},
    NavCase{63,    Key::down,      63,    63,    1,   0,        2,  5,  false},
    NavCase{63,    Key::roll_up,   63,    0,     0,   62,       2,  5,  true},
    NavCase{63,    Key::roll_down, 63,    0,     0,   62,       2,  5,  true},
    // last 10: rows of 7 and 4.
    NavCase{10,    Key::down,      3,     10,    0,   10,       35, 7,  false},
    NavCase{10,    Key::down,      9,     2,     0,   10,       24, 5,  false},
    NavCase{10,    Key::up,        3,     10,    0,   10,       35, 7,  false},
    NavCase{10,    Key::up,        4,     4,     0,   10,       46, 5,  false},
    NavCase{10,    Key::right,     10,    0,     0,   10,       2,  5,  false},
    NavCase{10,    Key::left,      0,     10,    0,   10,       35, 7,  false},
    NavCase{10,    Key::right,     6,     7,     0,   10,       2,  7,  false},
    NavCase{10,    Key::roll_up,   5,     5,     0,   10,       57, 5,  false},
    NavCase{10,    Key::roll_down, 5,     5,     0,   10,       57, 5,  false},
    // last 0: a single entry.
    NavCase{0,     Key::right,     0,     0,     0,   0,        2,  5,  false},
    NavCase{0,     Key::left,      0,     0,     0,   0,        2,  5,  false},
    NavCase{0,     Key::up,        0,     0,     0,   0,        2,  5,  false},
    NavCase{0,     Key::down,      0,     0,     0,   0,        2,  5,  false},
    NavCase{0,     Key::roll_up,   0,     0,     0,   0,        2,  5,  false},
    NavCase{0,     Key::roll_down, 0,     0,     0,   0,        2,  5,  false},
    // last -1: no list yet.
    NavCase{-1,    Key::right,     0,     0,     0,   -1,       2,  5,  false},
    NavCase{-1,    Key::left,      0,     0,     0,   -1,       2,  5,  false},
    NavCase{-1,    Key::up,        0,     0,     0,   -1,       2,  5,  false},
    NavCase{-1,    Key::down,      0,     0,     0,   -1,       2,  5,  false},
    NavCase{-1,    Key::roll_up,   0,     0,     0,   -1,       2,  5,  false},
    NavCase{-1,    Key::roll_down, 0,     0,     0,   -1,       2,  5,  false},
    // last 32767: the longest list; its last page (520) holds 32760 to 32767.
    NavCase{32767, Key::roll_up,   32759, 32767, 520, 7,        2,  7,  true},
    NavCase{32767, Key::roll_down, 62,    32767, 520, 7,        2,  7,  true},
    NavCase{32767, Key::roll_up,   32767, 7,     0,   62,       2,  7,  true},
    NavCase{32767, Key::right,     32767, 0,     0,   62,       2,  5,  true},
    NavCase{32767, Key::left,      0,     32767, 520, 7,        2,  7,  true},
    NavCase{32767, Key::right,     32766, 32767, 520, 7,        2,  7,  false},
    NavCase{32767, Key::up,        32761, 32761, 520, 7,        13, 5,  false},
    NavCase{32767, Key::down,      32767, 32760, 520, 7,        2,  5,  false}));
// clang-format on

// From every entry of each list, every key keeps the page state whole, and
// the opposite key brings the highlight back.
TEST(NavigationSweep, EveryKeyFromEveryEntryKeepsTheInvariantsAndReverses) {
  // The sizes gather around edges: 6 and 7 around a full line, 62 and 63 around one full page, 125
  // and 126 around two, where 126 leaves a single entry on page 2.
  const int16_t lists[] = {0, 1, 6, 7, 10, 62, 63, 100, 125, 126, 127};
  for (int16_t last : lists) {
    list_fixture::numbered_list(last);
    test_platform::use_test_console();
    // The int16_t counter ends this loop because the lists stay far below 32767, a value it could
    // never pass.
    for (int16_t from = 0; from <= last; ++from) {
      for (const auto& [key, name] : KEY_NAMES) {
        SCOPED_TRACE(testing::Message() << name << " on " << from << " of last " << last);
        int16_t page_last_slot = show_entry(last, from);
        int16_t current = press(key, &page_last_slot, last, from);
        int16_t page = g_state.page_index;
        ASSERT_EQ(page_last_slot, last_slot_on_page(last));
        ASSERT_GE(current, page * 63);
        ASSERT_LE(current, page * 63 + page_last_slot);
        ASSERT_EQ(g_state.cursor_col, slot_col(current - page * 63));
        ASSERT_EQ(g_state.cursor_row, slot_row(current - page * 63));
        if (key == Key::up || key == Key::down) {
          ASSERT_EQ(page, from / 63);
        }

        Key back = key;
        switch (key) {
          case Key::right:
            back = Key::left;
            break;
          case Key::left:
            back = Key::right;
            break;
          case Key::up:
            back = Key::down;
            break;
          case Key::down:
            back = Key::up;
            break;
          // Last 100, roll up on 50: page 1 ends at slot 37, so the highlight lands on 100, and
          // rolling back from there would give 37, not 50. `continue` goes on with the next key
          // and skips the reversal.
          default:
            continue;  // a page turn onto a short page may clamp
        }
        // Runs on the state and page_last_slot the first key left behind, without a new setup, so
        // a stale value from a page turn shows up here.
        ASSERT_EQ(press(back, &page_last_slot, last, current), from);
        ASSERT_EQ(g_state.page_index, from / 63);
      }
    }
  }
}

// Where a click lands: the 8 columns of a cell on its row, and only a cell
// that holds an entry.
TEST(SlotAt, CellsCoverTheirTextColumnsOnTheirRow) {
  struct Row {
    int16_t col, row, page_last_slot, slot;
  };
  // Columns 10 to 12 are the gap between cells, and row 6 lies between two lines. With last slot
  // 37, column 35 on row 15 would be slot 38, past the end. Column 79 is 7 * 11 = 77 past column
  // 2, where an eighth cell would start, but a line has seven.
  const Row rows[] = {
      {2, 5, 62, 0},  {9, 5, 62, 0},    {10, 5, 62, -1},  {12, 5, 62, -1},  {13, 5, 62, 1},
      {1, 5, 62, -1}, {68, 5, 62, 6},   {75, 5, 62, 6},   {76, 5, 62, -1},  {2, 6, 62, -1},
      {2, 7, 62, 7},  {75, 21, 62, 62}, {2, 22, 62, -1},  {2, 4, 62, -1},   {2, 23, 62, -1},
      {13, 5, 0, -1}, {2, 5, -1, -1},   {24, 15, 37, 37}, {35, 15, 37, -1}, {79, 21, 62, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "column " << r.col << ", row " << r.row << ", last slot " << r.page_last_slot);
    EXPECT_EQ(slot_at(r.col, r.row, r.page_last_slot), r.slot);
  }
}

}  // namespace
