/*
 * Draws a message screen in a fixed order, the frame before the text, then blocks until a key is
 * read; the beep field picks one of three points along the way.
 */
#include "console/notice.h"

#include "common/layout.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"

namespace {

// The 28-column text covers columns 26 to 53, leaving 26 free on either side of 80.
constexpr int16_t ANY_KEY_COL = 26;

}  // namespace

NoticeLine any_key_line(int16_t row, LineEnd end) {
  return {ANY_KEY_COL, row, SJ("＜ 何かキーを押して下さい ＞"), end};
}

void show_notice(const Notice& notice) {
  if (notice.beep == NoticeBeep::first) beep();
  if (notice.clears_screen) clear_screen();
  if (notice.beep == NoticeBeep::after_clear) beep();
  draw_list_frame();
  if (notice.beep == NoticeBeep::after_frame) beep();
  if (notice.blanks_title_row) {
    move_cursor(0, TITLE_ROW);
    print_spaces(ROW_BLANKS);
  }
  // Must follow draw_list_frame, which ends by selecting white.
  set_color(COLOR_YELLOW);
  for (const NoticeLine& line : notice.lines) {
    move_cursor(line.col, line.row);
    if (line.end == LineEnd::line_feed) {
      con_puts(line.text);
    } else {
      con_write(line.text);
    }
  }
  read_scan_code();
}
