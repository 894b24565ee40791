// The mouse in the key loop: a click points at a cell, a second click on
// it picks, the wheel turns the pages, a key-bar label is its key, and
// everything else does nothing.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "console/keyboard.h"
#include "control/driver_fixture.h"
#include "control/main_driver.h"
#include "control/mouse_keys.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

const std::vector<std::string> ABC = {"b.lg", "a.lg", "c.lg"};  // cells at columns 2, 13 and 24 of row 5

MouseEvent click(int16_t col, int16_t row, uint32_t time_ms = 1000, uint8_t button = 1) {
  return MouseEvent{MouseKind::click, button, col, row, time_ms};
}
MouseEvent wheel(MouseKind kind) { return MouseEvent{kind, 0, 40, 10, 0}; }
const MouseEvent WHEEL_DOWN = wheel(MouseKind::wheel_down);
const MouseEvent WHEEL_UP = wheel(MouseKind::wheel_up);

// A key, a mouse event or a typed line.
using Input = std::variant<uint8_t, MouseEvent, std::string>;

void push(const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    if (const uint8_t* key = std::get_if<uint8_t>(&input)) {
      test_platform::push_keys({*key});
    } else if (const MouseEvent* event = std::get_if<MouseEvent>(&input)) {
      test_platform::push_mouse(*event);
    } else {
      test_platform::push_line(std::get<std::string>(input));
    }
  }
}

struct Journey {
  const char* name;
  std::vector<std::string> files;
  std::optional<std::string> hand_over;
  std::vector<Input> input;
  RunEnd end;
  std::string picked;     // for RunEnd::pick
  int16_t current_index;  // at the end
};

const std::string GONE_DIRECTORY = ";1\r\n;A:\\gone\\\r\n";
const std::vector<std::string> TWO_PAGES = driver_fixture::numbered_files(64);

const Journey JOURNEYS[] = {
    {"a click moves the highlight, RETURN picks", ABC, {}, {click(14, 5), scan::enter}, RunEnd::pick, "B.LG", 1},
    {"a double click picks", ABC, {}, {click(25, 5, 1000), click(25, 5, 1400)}, RunEnd::pick, "C.LG", 2},
    {"a double click on the highlighted cell, anywhere in it",
     ABC,
     {},
     {click(2, 5, 100), click(9, 5, 600)},
     RunEnd::pick,
     "A.LG",
     0},
    {"clicks half a second apart and more are two",
     ABC,
     {},
     {click(25, 5, 1000), click(25, 5, 1501), scan::esc},
     RunEnd::leave_unwritten,
     "",
     2},
    {"a second click on another cell moves on",
     ABC,
     {},
     {click(13, 5, 100), click(24, 5, 200), scan::esc},
     RunEnd::leave_unwritten,
     "",
     2},
    {"between the cells, the blank rows, the frame and the lines above do nothing",
     ABC,
     {},
     {click(10, 5), click(13, 6), click(0, 5), click(77, 5), click(40, 2), click(30, 0), scan::esc},
     RunEnd::leave_unwritten,
     "",
     0},
    {"a cell without an entry does nothing",
     ABC,
     {},
     {click(35, 5), click(2, 7), scan::esc},
     RunEnd::leave_unwritten,
     "",
     0},
    {"other buttons do nothing",
     ABC,
     {},
     {click(13, 5, 100, 3), click(13, 5, 200, 2), scan::esc},
     RunEnd::leave_unwritten,
     "",
     0},
    {"the wheel down is ROLL UP", TWO_PAGES, {}, {WHEEL_DOWN, scan::enter}, RunEnd::pick, "F63.LG", 63},
    {"the wheel up is ROLL DOWN", TWO_PAGES, {}, {WHEEL_UP, scan::right, scan::enter}, RunEnd::pick, "F00.LG", 0},
    {"the f4 label turns the page", TWO_PAGES, {}, {click(48, 23), scan::enter}, RunEnd::pick, "F63.LG", 63},
    {"the f5 label turns back", TWO_PAGES, {}, {click(48, 23), click(76, 23), scan::enter}, RunEnd::pick, "F00.LG", 0},
    {"a click on the next page is on its entries",
     TWO_PAGES,
     {},
     {click(61, 23), click(2, 5), click(13, 5), scan::esc},
     RunEnd::leave_unwritten,
     "",
     63},
    {"the f2 label asks for a directory",
     {"a.lg", "work/", "work/x.lg"},
     {},
     {click(20, 23), std::string("work"), scan::enter},
     RunEnd::pick,
     "A:\\LOGO\\work\\X.LG",
     0},
    {"the blanks around the labels do nothing",
     ABC,
     {},
     {click(0, 23), click(17, 23), click(77, 23), scan::esc},
     RunEnd::leave_unwritten,
     "",
     0},
    // The refusal screen of the recorded directory waits for a key: the
    // first click ends it. Without a list a click on a cell does nothing.
    {"a message screen takes a click; no list, no cell",
     ABC,
     GONE_DIRECTORY,
     {click(60, 12), click(2, 5), scan::enter, scan::f1, click(13, 5), scan::enter},
     RunEnd::pick,
     "B.LG",
     1},
};

class MouseKeys : public driver_fixture::DriverTest {};

TEST_F(MouseKeys, JourneysEndAsTheMouseSays) {
  for (const Journey& row : JOURNEYS) {
    SCOPED_TRACE(row.name);
    fresh_start();
    add_files(row.files);
    if (row.hand_over) drives().file("A/LOGO/TEMP.$$$", *row.hand_over);
    start({});
    push(row.input);
    DriverVars vars;

    start_up(argc(), argv(), &vars);
    RunEnd end = run_key_loop(&vars);

    EXPECT_EQ(end, row.end);
    if (row.end == RunEnd::pick) {
      EXPECT_EQ(std::string(vars.picked_path), row.picked);
    }
    EXPECT_EQ(vars.current_index, row.current_index);
    EXPECT_EQ(test_platform::pending_input(), 0u);
  }
}

// After a double click that came to nothing (the new-file entry, no name
// typed) the next click on the cell starts a new pair.
TEST_F(MouseKeys, ClickAfterADoubleClickStartsAnew) {
  add_files(ABC);
  start({"-e"});
  // Were the third click taken as a second, the prompt would take the
  // arrow for its answer.
  push({click(2, 5, 100), click(2, 5, 300), std::string(""), click(2, 5, 400), scan::right, scan::esc});
  DriverVars vars;
  start_up(argc(), argv(), &vars);
  EXPECT_EQ(run_key_loop(&vars), RunEnd::leave_unwritten);
  EXPECT_EQ(vars.current_index, 1);
  EXPECT_EQ(test_platform::pending_input(), 0u);
}

// Row by row: the text and which cells are reversed.
std::vector<std::string> screen_rows() {
  const ScreenModel& screen = test_platform::screen();
  std::vector<std::string> rows;
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    std::string reversed;
    for (int col = 0; col < ScreenModel::COLS; ++col) reversed += screen.cell(col, row).reverse ? 'R' : '.';
    rows.push_back(screen.row_utf8(row) + " " + reversed);
  }
  return rows;
}

TEST_F(MouseKeys, ClickRedrawsAsTheCursorKeysDo) {
  std::vector<std::vector<std::string>> screens;
  for (const Input& move : {Input{scan::right}, Input{click(13, 5)}}) {
    fresh_start();
    add_files({"kame.lg", "tori.lg"});
    drives().file("A/LOGO/TITLE.DAT", "tori\tbird\r\n");
    start({});
    push({move, scan::esc});
    DriverVars vars;
    start_up(argc(), argv(), &vars);
    ASSERT_EQ(run_key_loop(&vars), RunEnd::leave_unwritten);
    EXPECT_EQ(vars.current_index, 1);
    screens.push_back(screen_rows());
  }
  EXPECT_EQ(screens[1], screens[0]);
  EXPECT_EQ(test_platform::screen().text_utf8(2, 3, 4), "bird");
}

// A label is that key in every column the bar shows it reversed, and no
// other column is one.
TEST_F(MouseKeys, KeyBarLabelsAreWhereTheBarIsDrawn) {
  add_files(ABC);
  start({});
  DriverVars vars;
  start_up(argc(), argv(), &vars);
  const ScreenModel& screen = test_platform::screen();
  constexpr int16_t KEY_BAR_ROW = 23;
  int label = -1;
  bool in_label = false;
  for (int16_t col = 0; col < ScreenModel::COLS; ++col) {
    SCOPED_TRACE("column " + std::to_string(col));
    const bool reversed = screen.cell(col, KEY_BAR_ROW).reverse;
    if (reversed && !in_label) ++label;
    in_label = reversed;
    test_platform::push_mouse(click(col, KEY_BAR_ROW));
    ASSERT_EQ(read_scan_code(), scan::mouse);
    uint8_t code = 0;
    int16_t slot = -1;
    const int16_t meaning = mouse_meaning(vars.current_index, vars.page_last_slot, &code, &slot);
    if (reversed) {
      EXPECT_EQ(meaning, MOUSE_KEY);
      EXPECT_EQ(code, scan::f1 + label);
    } else {
      EXPECT_EQ(meaning, MOUSE_NOTHING);
    }
  }
  EXPECT_EQ(label, 4);
}

}  // namespace
