// The 80 x 25 PC-98 text screen as the console device keeps it: cells with
// their character, width and attribute, the cursor, and the function-key
// line. It interprets exactly the system's escape vocabulary:
//   ESC[>1h ESC[>1l  hide / show the function-key line (row 24)
//   ESC[>5h ESC[>5l  hide / show the cursor
//   ESC[2J           clear the screen, cursor home
//   ESC[n m          colour n (30-37), not reversed
//   ESC[n;7m         colour n, reversed
//   ESC[m            white, not reversed
//   ESC[r;cH         cursor to row r, column c (from 1; kept on the screen)
//   CR, LF           column 0; next row at the same column (scrolls at row 24)
//   BS               one column left, not past column 0
//   BEL              counted
// Every other sequence and control byte is consumed and dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ScreenCell {
  std::string text = " ";  // Shift-JIS bytes of the character; empty on the right half of a wide one
  uint8_t width = 1;       // 1 or 2 for a character, 0 for the padding cell after a wide one
  uint8_t color = 37;      // foreground code 30-37
  bool reverse = false;

  bool operator==(const ScreenCell&) const = default;
};

class ScreenModel {
 public:
  static constexpr int COLS = 80;
  static constexpr int ROWS = 25;
  static constexpr uint8_t DEFAULT_COLOR = 37;

  ScreenModel();
  void reset();
  void feed(std::string_view bytes);
  void feed_byte(unsigned char byte);

  const ScreenCell& cell(int col, int row) const { return cells_[row][col]; }
  // Shift-JIS bytes of the cells from col that cover ncols columns.
  std::string text(int col, int row, int ncols) const;
  // The same converted to UTF-8, for readable test expectations.
  std::string text_utf8(int col, int row, int ncols) const;
  std::string row_utf8(int row) const { return text_utf8(0, row, COLS); }

  int cursor_col() const { return cursor_col_; }
  int cursor_row() const { return cursor_row_; }
  // True after a character in column 79: the next printable character
  // goes to column 0 of the next row first.
  bool wrap_pending() const { return wrap_pending_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool function_line_hidden() const { return function_line_hidden_; }
  uint8_t color() const { return color_; }
  bool reverse() const { return reverse_; }
  int bell_count() const { return bells_; }
  // The row the cursor was put on by the last clear or cursor address,
  // moved up with the text when the screen scrolls: where the lines
  // written since then begin.
  int placed_row() const { return placed_row_; }
  // Bumped by every change of what the screen shows (cells, cursor, its
  // visibility, the function-key line); lets a renderer skip idle presents.
  uint64_t generation() const { return generation_; }
  // Counts the clears (ESC[2J): what was drawn beside the screen before the
  // last one belongs to a screen that is gone.
  uint64_t clears() const { return clears_; }

 private:
  enum class Parse : uint8_t { ground, trail, escape, escape_intermediate, csi, control_string, string_escape };

  void ground_byte(unsigned char byte);
  bool sequence_control(unsigned char byte);
  void put_char(std::string_view bytes, int width);
  void blank_wide_halves(int col, int width);
  void line_feed();
  void scroll_up();
  void back_space();
  void clear();
  void run_sequence(char final_byte);
  void changed() { ++generation_; }

  ScreenCell cells_[ROWS][COLS];
  int cursor_col_ = 0;
  int cursor_row_ = 0;
  int placed_row_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  bool function_line_hidden_ = false;
  uint8_t color_ = DEFAULT_COLOR;
  bool reverse_ = false;
  int bells_ = 0;
  uint64_t generation_ = 0;
  uint64_t clears_ = 0;
  // Parser state: the lead byte of a double-byte character, or the
  // parameter and intermediate bytes of a control sequence.
  Parse parse_ = Parse::ground;
  std::string pending_;
  bool pending_overflow_ = false;
};
