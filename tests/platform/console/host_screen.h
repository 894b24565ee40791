// A strict stand-in for the host terminal: it understands the few ANSI
// sequences a renderer may send and records every other sequence or
// control byte as an error, so that tests can check both what the
// terminal would show and that nothing else reached it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct HostCell {
  std::string text = " ";
  int width = 1;  // 0 on the right half of a wide character
  int fg = -1;    // -1 for the terminal's default
  int bg = -1;
  bool reverse = false;
};

class HostScreen {
 public:
  enum class Text { utf8, single_byte };

  // ambiguous_wide: box characters and the like take two columns, as on
  // terminals set up for East Asian text.
  HostScreen(int cols, int rows, Text text = Text::utf8, bool ambiguous_wide = false);

  void feed(std::string_view bytes);

  const HostCell& cell(int col, int row) const { return cells_[row][col]; }
  // Text of the cells col .. col + ncols - 1, right halves left out.
  std::string text(int col, int row, int ncols) const;
  // The alternate screen (ESC[?1049h/l): whether it is shown, and the text
  // it showed when it was last left.
  bool on_alternate_screen() const { return alternate_; }
  std::string left_alternate_text(int col, int row, int ncols) const;
  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }
  bool cursor_visible() const { return cursor_visible_; }
  // Button reports (1000) and their SGR form (1006) asked for.
  bool mouse_buttons() const { return mouse_buttons_; }
  bool mouse_sgr() const { return mouse_sgr_; }
  int bells() const { return bells_; }
  int moves() const { return moves_; }
  // The window title (OSC 2) and its stack (CSI 22;0t saves, 23;0t restores).
  const std::string& title() const { return title_; }
  size_t saved_titles() const { return title_stack_.size(); }
  // Every cell a character was written to, or that an erase blanked, since
  // the last forget_written (col, row).
  const std::vector<std::pair<int, int>>& written() const { return written_; }
  void forget_written() { written_.clear(); }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  void sequence(std::string_view params, char final_byte);
  size_t control_string(std::string_view bytes);
  void sgr(std::string_view params);
  void put(const std::string& text, int width);
  void line_feed();
  int width_of(char32_t cp) const;
  void error(const std::string& what);
  void switch_screen(bool alternate);
  using Cells = std::vector<std::vector<HostCell>>;
  static std::string text_of(const Cells& cells, int col, int row, int ncols);

  int cols_, rows_;
  Text text_mode_;
  bool ambiguous_wide_;
  Cells cells_;
  Cells other_screen_;  // the normal screen while the alternate one is shown, and the reverse
  bool alternate_ = false;
  int saved_col_ = 0, saved_row_ = 0;
  int col_ = 0, row_ = 0;
  int fg_ = -1, bg_ = -1;
  bool reverse_ = false;
  bool cursor_visible_ = true;
  bool mouse_buttons_ = false;
  bool mouse_sgr_ = false;
  int bells_ = 0;
  int moves_ = 0;
  std::string title_;
  std::vector<std::string> title_stack_;
  std::vector<std::pair<int, int>> written_;
  std::vector<std::string> errors_;
};
