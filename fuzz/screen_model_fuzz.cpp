// Console output into the screen model: whatever the bytes, the screen
// stays well formed (cursor on it, wide characters whole, printable cells,
// known colours), and no half-read sequence outlives a fresh start.
#include <string_view>

#include "fuzz_support.h"
#include "platform/console/screen_model.h"

namespace {

bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Not traced for coverage: it runs over every cell of every input.
__attribute__((no_sanitize("coverage"))) void check_screen(const ScreenModel& screen) {
  FUZZ_CHECK(screen.cursor_col() >= 0 && screen.cursor_col() < ScreenModel::COLS);
  FUZZ_CHECK(screen.cursor_row() >= 0 && screen.cursor_row() < ScreenModel::ROWS);
  FUZZ_CHECK(screen.color() >= 30 && screen.color() <= 37);
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    for (int col = 0; col < ScreenModel::COLS; ++col) {
      const ScreenCell& cell = screen.cell(col, row);
      FUZZ_CHECK(cell.color >= 30 && cell.color <= 37);
      if (cell.width == 2) {
        FUZZ_CHECK(col + 1 < ScreenModel::COLS && screen.cell(col + 1, row).width == 0);
        FUZZ_CHECK(cell.text.size() == 2 && is_lead(static_cast<unsigned char>(cell.text[0])));
      } else if (cell.width == 0) {
        FUZZ_CHECK(col > 0 && screen.cell(col - 1, row).width == 2 && cell.text.empty());
      } else {
        FUZZ_CHECK(cell.width == 1 && !cell.text.empty() && cell.text.size() <= 2);
        // Text only: no control byte, DEL or escape is kept in a cell.
        for (unsigned char b : cell.text) FUZZ_CHECK(b >= 0x20 && b != 0x7F);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScreenModel screen;
  screen.reset();
  screen.feed(std::string_view(reinterpret_cast<const char*>(data), size));
  check_screen(screen);
  // Whatever the input left half read, CAN ends it and the clear works.
  screen.feed("\x18\x1b[2J");
  FUZZ_CHECK(screen.cursor_col() == 0 && screen.cursor_row() == 0 && !screen.wrap_pending());
  FUZZ_CHECK(screen.cell(0, 0).text == " ");
  return 0;
}
