// Console output into the screen model: the same bytes give the same
// screen whether fed at once, in pieces or byte by byte, and the screen is
// always well formed (cursor on it, wide characters whole, known colours).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/screen_model.h"

namespace {

void check_screen(const ScreenModel& screen) {
  FUZZ_CHECK(screen.cursor_col() >= 0 && screen.cursor_col() < ScreenModel::COLS);
  FUZZ_CHECK(screen.cursor_row() >= 0 && screen.cursor_row() < ScreenModel::ROWS);
  FUZZ_CHECK(screen.color() >= 30 && screen.color() <= 37);
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    for (int col = 0; col < ScreenModel::COLS; ++col) {
      const ScreenCell& cell = screen.cell(col, row);
      FUZZ_CHECK(cell.color >= 30 && cell.color <= 37);
      FUZZ_CHECK(cell.width <= 2);
      if (cell.width == 2) {
        FUZZ_CHECK(col + 1 < ScreenModel::COLS);
        FUZZ_CHECK(screen.cell(col + 1, row).width == 0);
        FUZZ_CHECK(cell.text.size() == 2);
      } else if (cell.width == 0) {
        FUZZ_CHECK(col > 0 && screen.cell(col - 1, row).width == 2);
        FUZZ_CHECK(cell.text.empty());
      } else {
        FUZZ_CHECK(!cell.text.empty() && cell.text.size() <= 2);
        for (unsigned char b : cell.text) FUZZ_CHECK(b >= 0x20 && b != 0x7F && b != 0x1B);
      }
    }
    FUZZ_CHECK(fuzz_valid_utf8(screen.row_utf8(row)));
  }
}

bool same_screen(const ScreenModel& a, const ScreenModel& b) {
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    for (int col = 0; col < ScreenModel::COLS; ++col) {
      if (!(a.cell(col, row) == b.cell(col, row))) return false;
    }
  }
  return a.cursor_col() == b.cursor_col() && a.cursor_row() == b.cursor_row() &&
         a.wrap_pending() == b.wrap_pending() && a.cursor_visible() == b.cursor_visible() &&
         a.function_line_hidden() == b.function_line_hidden() && a.color() == b.color() &&
         a.reverse() == b.reverse() && a.bell_count() == b.bell_count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<size_t> cuts;
  int cut_count = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < cut_count; ++i) cuts.push_back(input.ConsumeIntegralInRange<size_t>(1, 32));
  std::string bytes = input.ConsumeRemainingBytesAsString();

  static ScreenModel whole;
  static ScreenModel pieces;
  static ScreenModel by_byte;
  whole.reset();
  pieces.reset();
  by_byte.reset();

  whole.feed(bytes);
  check_screen(whole);
  size_t pos = 0;
  for (size_t i = 0; pos < bytes.size(); ++i) {
    size_t n = cuts.empty() ? bytes.size() : cuts[i % cuts.size()];
    pieces.feed(std::string_view(bytes).substr(pos, n));
    pos += n;
  }
  for (unsigned char b : bytes) by_byte.feed_byte(b);
  FUZZ_CHECK(same_screen(whole, pieces));
  FUZZ_CHECK(same_screen(whole, by_byte));

  // What is left of the parse never swallows a fresh screen's clear.
  whole.feed("\x18\x1b[2J");
  FUZZ_CHECK(whole.cursor_col() == 0 && whole.cursor_row() == 0);
  return 0;
}
