#include "platform/console/render_terminal.h"

#include <algorithm>

namespace {

constexpr int COLS = ScreenModel::COLS;
constexpr int ROWS = ScreenModel::ROWS;
constexpr int BLACK = 0;
// More bells than this in one present sound as this many.
constexpr int MAX_BELLS = 4;

// A cell that matches no cell of the model, for a terminal whose contents
// are not known.
ScreenCell unknown_cell() {
  ScreenCell cell;
  cell.text.clear();
  cell.width = 0xFF;
  return cell;
}

// Width, reverse and text alike, the cheap fields first: every cell is
// compared at every present, and the texts are mostly one byte.
inline bool same_shape(const ScreenCell& a, const ScreenCell& b) {
  if (a.width != b.width || a.reverse != b.reverse || a.text.size() != b.text.size()) return false;
  return a.text.empty() || (a.text[0] == b.text[0] && (a.text.size() == 1 || a.text == b.text));
}

// The same cell in every field.
inline bool identical(const ScreenCell& a, const ScreenCell& b) { return same_shape(a, b) && a.color == b.color; }

}  // namespace

TerminalSequences ansi_sequences() {
  TerminalSequences seq;
  seq.clear = "\x1b[H\x1b[2J";
  seq.reset = "\x1b[0m";
  seq.reverse = "\x1b[7m";
  seq.hide_cursor = "\x1b[?25l";
  seq.show_cursor = "\x1b[?25h";
  seq.bel = "\a";
  seq.to_column_zero = "\r";
  seq.clear_to_end = "\x1b[K";
  seq.move = [](int row, int col) { return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H"; };
  seq.foreground = [](int color) { return "\x1b[3" + std::to_string(color % 8) + "m"; };
  seq.background = [](int color) { return "\x1b[4" + std::to_string(color % 8) + "m"; };
  seq.colors = 8;
  return seq;
}

std::string terminal_size_notice(int cols, int rows) {
  return "Terminal " + std::to_string(cols) + "x" + std::to_string(rows) + " is too small: pikosel needs " +
         std::to_string(MIN_TERMINAL_COLS) + "x" + std::to_string(MIN_TERMINAL_ROWS);
}

std::vector<std::string> terminal_size_notice_lines(int cols, int rows) {
  return lines_of_at_most(terminal_size_notice(cols, rows), cols);
}

std::vector<std::string> lines_of_at_most(const std::string& notice, int cols) {
  const size_t width = static_cast<size_t>(std::max(cols, 1));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < notice.size()) {
    size_t end = std::min(at + width, notice.size());
    if (end < notice.size()) {
      // Cut at the last blank that fits; a word longer than the line is cut.
      const size_t blank = notice.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    lines.push_back(notice.substr(at, end - at));
    at = end;
    while (at < notice.size() && notice[at] == ' ') ++at;
  }
  return lines;
}

TerminalRenderer::TerminalRenderer(TerminalSequences sequences, const std::string& codeset, bool color,
                                   bool ambiguous_wide)
    : seq_(std::move(sequences)),
      text_(codeset),
      color_(color && seq_.colors >= 8 && seq_.foreground && seq_.background),
      bright_(seq_.colors >= 16),
      pane_text_(codeset, ambiguous_wide) {
  invalidate();
}

void TerminalRenderer::invalidate() {
  known_ = false;
  notice_shown_ = false;
  host_row_ = -1;
  host_col_ = -1;
  attribute_known_ = false;
  background_set_ = false;
  cursor_visible_ = -1;
  pane_shown_.clear();
  pane_view_drawn_ = false;
}

void TerminalRenderer::render(const ScreenModel& screen, int cols, int rows, std::string* out, const PaneView* pane) {
  if (cols != cols_ || rows != rows_) {
    cols_ = cols;
    rows_ = rows;
    invalidate();
  }
  if (!alternate_ && !seq_.enter_screen.empty()) {
    out->append(seq_.enter_screen);
    alternate_ = true;
  }
  if (title_wanted_ != title_shown_) send_title(out);
  if (cols < MIN_TERMINAL_COLS || rows < MIN_TERMINAL_ROWS) {
    if (!notice_shown_) show_notice(cols, rows, out);
    ring_bells(screen, out);
    return;
  }
  const int top = first_shown_row(screen, rows);
  if (top != top_) {
    top_ = top;
    invalidate();
  }
  std::string body;
  if (!known_) {
    repaint(&body);
  } else if (screen.generation() == generation_ && !pane_changed(pane, cols)) {
    ring_bells(screen, out);
    return;
  }
  const int last_row = std::min(ROWS, top_ + rows);
  for (int row = top_; row < last_row; ++row) {
    for (int col = 0; col < COLS;) {
      const ScreenCell& wanted = screen.cell(col, row);
      // Most cells are as shown: one cheap test before the full one.
      if (wanted.width == 1 && identical(shown_[row][col], wanted)) {
        ++col;
        continue;
      }
      const bool wide = wanted.width == 2 && col + 1 < COLS;
      const bool dirty =
          !same_look(shown_[row][col], wanted) || (wide && !same_look(shown_[row][col + 1], screen.cell(col + 1, row)));
      if (dirty) {
        draw_cell(row, col, wanted, &body);
        shown_[row][col] = wanted;
        if (wide) shown_[row][col + 1] = screen.cell(col + 1, row);
      }
      col += wide ? 2 : 1;
    }
  }
  generation_ = screen.generation();
  if (pane != nullptr && cols >= PANE_MIN_TERMINAL_COLS) draw_pane(*pane, cols, rows, &body);
  // The cursor stays out of sight while cells are drawn.
  if (!body.empty() && cursor_visible_ != 0) {
    out->append(seq_.hide_cursor);
    cursor_visible_ = 0;
  }
  out->append(body);
  place_cursor(screen, out);
  ring_bells(screen, out);
}

// Row 24 is empty but for a typed answer that wraps onto it: a terminal of
// 24 rows leaves it out, and leaves out row 0 instead while it is in use.
int TerminalRenderer::first_shown_row(const ScreenModel& screen, int rows) const {
  if (rows >= ROWS) return 0;
  const int last = ROWS - 1;
  if (screen.cursor_visible() && screen.cursor_row() == last) return 1;
  for (int col = 0; col < COLS; ++col) {
    const ScreenCell& cell = screen.cell(col, last);
    if (cell.reverse || cell.text != " ") return 1;
  }
  return 0;
}

void TerminalRenderer::close(int rows, std::string* out) {
  if (title_pushed_) out->append(seq_.title_pop);
  title_given_back();
  title_wanted_.clear();
  out->append(seq_.mouse_off);
  out->append(seq_.reset);
  out->append(seq_.show_cursor);
  if (alternate_) {
    out->append(seq_.leave_screen);
    alternate_ = false;
  } else if (seq_.move) {
    // On a fresh line below everything drawn, so that the shell's prompt
    // covers nothing: the row after the last one in use, or, where that
    // is past the terminal's last row, a line scrolled in under it.
    rows = std::max(rows, 1);
    const int below = last_used_row(rows) + 1;
    if (below < rows) {
      out->append(seq_.move(below, 0));
    } else {
      out->append(seq_.move(rows - 1, 0));
      out->append("\r\n");
    }
  }
  invalidate();
}

int TerminalRenderer::last_used_row(int rows) const {
  if (!known_ || notice_shown_) return std::min(rows, ROWS) - 1;
  for (int host_row = std::min(rows, ROWS - top_) - 1; host_row >= 0; --host_row) {
    for (const ScreenCell& cell : shown_[top_ + host_row]) {
      if (cell.reverse || (cell.width != 0 && cell.text != " ")) return host_row;
    }
  }
  return -1;
}

void TerminalRenderer::farewell(bool entered, bool titled, std::string* out) const {
  if (titled) out->append(seq_.title_pop);
  out->append(seq_.mouse_off);
  out->append(seq_.reset);
  out->append(seq_.show_cursor);
  if (entered) {
    out->append(seq_.leave_screen);
  } else if (seq_.move) {
    // The size is not known: a line scrolled in under row 24 (or the
    // terminal's last row) is below everything.
    out->append(seq_.move(ROWS - 1, 0));
    out->append("\r\n");
  }
}

void TerminalRenderer::plain_lines(const ScreenModel& screen, int first, int last, std::string* out) {
  for (int row = std::max(first, 0); row <= std::min(last, ROWS - 1); ++row) {
    std::string line;
    for (int col = 0; col < COLS; ++col) {
      const ScreenCell& cell = screen.cell(col, row);
      if (cell.width == 0) continue;
      const HostGlyph& glyph = text_.glyph(cell);
      for (int piece = 0; piece < glyph.repeat; ++piece) line.append(glyph.text);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out->append(line);
    out->append("\r\n");
  }
}

bool TerminalRenderer::cell_at(int host_col, int host_row, int* col, int* row) const {
  if (!known_ || notice_shown_) return false;
  // A terminal of 24 rows shows the model from row top_.
  const int model_row = host_row + top_;
  if (host_col < 0 || host_col >= COLS || host_row < 0 || host_row >= rows_ || model_row >= ROWS) return false;
  *col = host_col;
  *row = model_row;
  return true;
}

bool TerminalRenderer::same_look(const ScreenCell& shown, const ScreenCell& wanted) const {
  if (!same_shape(shown, wanted)) return false;
  if (!color_ || shown.color == wanted.color) return true;
  // The colour of a plain blank does not show.
  return wanted.text == " " && !wanted.reverse;
}

TerminalRenderer::HostAttribute TerminalRenderer::attribute_of(const ScreenCell& cell) const {
  HostAttribute attribute;
  attribute.reverse = cell.reverse;
  if (color_) {
    // The console's codes 30-37 are the ANSI colours; the PC-98's are the
    // full-intensity ones.
    const int ansi = std::clamp(cell.color - 30, 0, 7);
    attribute.foreground = (bright_ && ansi != BLACK) ? ansi + 8 : ansi;
  }
  return attribute;
}

// A repaint is also where the terminal is (again, after a stop) asked for
// mouse reports.
void TerminalRenderer::repaint(std::string* out) {
  out->append(seq_.mouse_on);
  out->append(seq_.reset);
  attribute_known_ = true;
  attribute_ = HostAttribute{};
  background_set_ = false;
  out->append(seq_.clear);
  const bool cleared = !seq_.clear.empty();
  host_row_ = cleared ? top_ : -1;
  host_col_ = cleared ? 0 : -1;
  // A cleared terminal shows blanks in its own colours; the PC-98 look
  // needs every cell drawn on black.
  const ScreenCell assumed = (cleared && !color_) ? ScreenCell{} : unknown_cell();
  for (auto& row : shown_) std::fill(row, row + COLS, assumed);
  // The pane is drawn in the terminal's own colours: a cleared terminal
  // shows it blank.
  pane_shown_.clear();
  if (cleared && cols_ >= PANE_MIN_TERMINAL_COLS) {
    const int height = std::min(rows_, ROWS - top_);
    pane_shown_.assign(static_cast<size_t>(std::max(height, 0)), PaneRow(static_cast<size_t>(pane_width(cols_))));
  }
  known_ = true;
  notice_shown_ = false;
}

void TerminalRenderer::show_notice(int cols, int rows, std::string* out) {
  out->append(seq_.reset);
  out->append(seq_.clear);
  const std::vector<std::string> lines = terminal_size_notice_lines(cols, rows);
  for (size_t line = 0; line < lines.size() && static_cast<int>(line) < std::max(rows, 1); ++line) {
    if (line > 0 && seq_.move) out->append(seq_.move(static_cast<int>(line), 0));
    out->append(lines[line]);
  }
  // The way out stands on the last rows, below a blank one where they fit.
  const std::vector<std::string> way_out = lines_of_at_most(TERMINAL_SIZE_WAY_OUT, cols);
  const int first = rows - static_cast<int>(way_out.size());
  if (seq_.move && first > static_cast<int>(lines.size())) {
    for (size_t line = 0; line < way_out.size(); ++line) {
      out->append(seq_.move(first + static_cast<int>(line), 0));
      out->append(way_out[line]);
    }
  }
  invalidate();
  notice_shown_ = true;
}

void TerminalRenderer::draw_cell(int row, int col, const ScreenCell& cell, std::string* out) {
  const HostGlyph& glyph = text_.glyph(cell);
  if (glyph.ambiguous && cell.width == 2 && col + 1 < COLS) {
    draw_wide_ambiguous(row, col, cell, glyph, out);
    return;
  }
  for (int piece = 0; piece < glyph.repeat; ++piece) {
    // Moved first: a move may write the cells it passes over, in the
    // attribute they already have.
    move_to(row, col + piece, out);
    set_attribute(attribute_of(cell), out);
    out->append(glyph.text);
    if (glyph.ascii) {
      host_col_ += static_cast<int>(glyph.text.size());
    } else {
      // Terminals differ on the width of some characters: place the next
      // one afresh.
      host_row_ = -1;
      host_col_ = -1;
    }
  }
}

// A two-column cell whose character the terminal may draw one column wide:
// its second column is blanked first, so that a narrow drawing leaves no
// stale character there and a wide one covers the blank.
void TerminalRenderer::draw_wide_ambiguous(int row, int col, const ScreenCell& cell, const HostGlyph& glyph,
                                           std::string* out) {
  move_to(row, col + 1, out);
  set_attribute(attribute_of(cell), out);
  out->push_back(' ');
  host_col_ += 1;
  move_to(row, col, out);
  out->append(glyph.text);
  host_row_ = -1;
  host_col_ = -1;
}

// row is a model row; the terminal's row is counted from the first one shown.
const std::string& TerminalRenderer::move_sequence(int row, int col) {
  std::string& cached = moves_[row - top_][col];
  if (cached.empty()) cached = seq_.move(row - top_, col);
  return cached;
}

// Whether the terminal shows, from column from up to before to of row,
// plain ASCII cells that look the same when written again in the current
// attribute.
bool TerminalRenderer::can_rewrite(int row, int from, int to) const {
  // After the side pane the terminal's own background may be in force.
  if (!attribute_known_ || (color_ && !background_set_)) return false;
  for (int col = from; col < to; ++col) {
    const ScreenCell& cell = shown_[row][col];
    if (cell.width != 1 || cell.text.size() != 1) return false;
    const auto byte = static_cast<unsigned char>(cell.text[0]);
    if (byte < 0x20 || byte >= 0x7F) return false;
    const bool plain_blank = byte == ' ' && !cell.reverse;
    if (plain_blank ? attribute_.reverse : !(attribute_of(cell) == attribute_)) return false;
  }
  return true;
}

// The cheapest of: nothing, a carriage return (and line feed), writing
// again the few cells in between, or the terminal's cursor address. The
// position is trusted only inside the screen: after column 79 terminals
// differ on where the cursor is.
void TerminalRenderer::move_to(int row, int col, std::string* out) {
  if (row == host_row_ && col == host_col_) return;
  const bool position_known = host_row_ >= 0 && host_col_ >= 0 && host_col_ < COLS;
  const std::string& address = move_sequence(row, col);
  if (position_known && col == 0 && !seq_.to_column_zero.empty() &&
      (row == host_row_ || (row == host_row_ + 1 && row - top_ < rows_ - 1))) {
    out->append(seq_.to_column_zero);
    if (row != host_row_) out->push_back('\n');
  } else if (position_known && row == host_row_ && col > host_col_ &&
             static_cast<size_t>(col - host_col_) < address.size() && can_rewrite(row, host_col_, col)) {
    for (int between = host_col_; between < col; ++between) out->append(shown_[row][between].text);
  } else {
    out->append(address);
  }
  host_row_ = row;
  host_col_ = col;
}

// Only what changes: a reset only when reverse video goes off, since
// nothing else turns one attribute off alone.
void TerminalRenderer::set_attribute(const HostAttribute& attribute, std::string* out) {
  if (attribute_known_ && attribute == attribute_ && (!color_ || background_set_)) return;
  const bool adds_only = attribute_known_ && (attribute.reverse || !attribute_.reverse) &&
                         (!attribute.reverse || attribute_.reverse || !seq_.reverse.empty());
  if (!adds_only) {
    out->append(seq_.reset);
    attribute_ = HostAttribute{};
    background_set_ = false;
  }
  if (attribute.reverse && !attribute_.reverse) out->append(seq_.reverse);
  if (color_) {
    if (attribute.foreground != attribute_.foreground) out->append(seq_.foreground(attribute.foreground));
    if (!background_set_) out->append(seq_.background(BLACK));
    background_set_ = true;
  }
  attribute_ = attribute;
  attribute_known_ = true;
}

void TerminalRenderer::place_cursor(const ScreenModel& screen, std::string* out) {
  const int row = screen.cursor_row();
  if (screen.cursor_visible() && row >= top_ && row - top_ < rows_) {
    move_to(row, screen.cursor_col(), out);
    if (cursor_visible_ != 1) out->append(seq_.show_cursor);
    cursor_visible_ = 1;
  } else {
    if (cursor_visible_ != 0) out->append(seq_.hide_cursor);
    cursor_visible_ = 0;
  }
}

void TerminalRenderer::ring_bells(const ScreenModel& screen, std::string* out) {
  const int fresh = screen.bell_count() - bells_;
  bells_ = screen.bell_count();
  for (int i = 0; i < std::min(fresh, MAX_BELLS); ++i) out->append(seq_.bel);
}

void TerminalRenderer::send_title(std::string* out) {
  title_shown_ = title_wanted_;
  if (seq_.title_start.empty()) return;
  if (title_wanted_.empty()) {
    if (title_pushed_) out->append(seq_.title_pop);
    title_pushed_ = false;
    return;
  }
  if (!title_pushed_) out->append(seq_.title_push);
  title_pushed_ = true;
  out->append(seq_.title_start);
  out->append(title_wanted_);
  out->append(seq_.title_end);
}

bool TerminalRenderer::pane_changed(const PaneView* pane, int cols) const {
  if (pane == nullptr || cols < PANE_MIN_TERMINAL_COLS) return false;
  return !pane_view_drawn_ || !(*pane == pane_view_);
}

void TerminalRenderer::draw_pane(const PaneView& pane, int cols, int rows, std::string* out) {
  // The same view is not drawn twice; a new size has already forgotten it
  // (invalidate).
  if (!pane_changed(&pane, cols)) return;
  const int width = pane_width(cols);
  const int height = std::min(rows, ROWS - top_);
  const std::vector<PaneRow> wanted = lay_out_pane(pane, width, height, pane_text_);
  if (pane_shown_.size() != wanted.size() || (!pane_shown_.empty() && pane_shown_[0].size() != wanted[0].size())) {
    // Nothing known of these columns: every cell is drawn.
    PaneCell unknown;
    unknown.width = 0xFF;
    pane_shown_.assign(wanted.size(), PaneRow(static_cast<size_t>(width), unknown));
  }
  for (size_t row = 0; row < wanted.size(); ++row) {
    draw_pane_row(static_cast<int>(row) + top_, wanted[row], &pane_shown_[row], out);
  }
  pane_view_ = pane;
  pane_view_drawn_ = true;
}

namespace {

bool is_plain_blank(const PaneCell& cell) { return cell == PaneCell{}; }

// The cells after the last that is not a plain blank.
size_t blank_tail(const PaneRow& row) {
  size_t end = row.size();
  while (end > 0 && is_plain_blank(row[end - 1])) --end;
  return end;
}

}  // namespace

// The changed cells of one pane row; what is no longer wanted at its end
// goes with one erase to the end of the row where the terminal has one.
void TerminalRenderer::draw_pane_row(int row, const PaneRow& wanted, PaneRow* shown, std::string* out) {
  const size_t wanted_end = blank_tail(wanted);
  const bool erase = !seq_.clear_to_end.empty() && blank_tail(*shown) > wanted_end;
  const size_t drawn_end = erase ? wanted_end : wanted.size();
  for (size_t col = 0; col < drawn_end;) {
    const bool wide = wanted[col].width == 2 && col + 1 < wanted.size();
    const size_t span = wide ? 2 : 1;
    bool same = wanted[col] == (*shown)[col];
    if (wide) same = same && wanted[col + 1] == (*shown)[col + 1];
    if (!same) {
      const int host_col = PANE_FIRST_COL + static_cast<int>(col);
      pane_rewrite_gap(row, host_col, *shown, wanted[col].tone, out);
      draw_pane_cell(row, host_col, wanted[col], out);
      for (size_t piece = 0; piece < span; ++piece) (*shown)[col + piece] = wanted[col + piece];
    }
    col += span;
  }
  if (!erase) return;
  pane_move_to(row, PANE_FIRST_COL + static_cast<int>(wanted_end), out);
  set_pane_attribute(PaneTone::plain, out);
  out->append(seq_.clear_to_end);
  std::fill(shown->begin() + static_cast<std::ptrdiff_t>(wanted_end), shown->end(), PaneCell{});
}

// A short way along the row to col: the few cells in between written again
// as they are, where they are plain ASCII in the tone about to be set.
void TerminalRenderer::pane_rewrite_gap(int row, int col, const PaneRow& shown, PaneTone tone, std::string* out) {
  if (row != host_row_ || host_col_ < PANE_FIRST_COL || host_col_ >= col) return;
  const std::string& address = seq_.move ? seq_.move(row - top_, col) : std::string();
  if (static_cast<size_t>(col - host_col_) >= address.size()) return;
  for (int between = host_col_; between < col; ++between) {
    const PaneCell& cell = shown[static_cast<size_t>(between - PANE_FIRST_COL)];
    if (!cell.exact || cell.width != 1 || cell.text.size() != 1 || cell.tone != tone) return;
  }
  set_pane_attribute(tone, out);
  for (int between = host_col_; between < col; ++between) {
    out->append(shown[static_cast<size_t>(between - PANE_FIRST_COL)].text);
  }
  host_col_ = col;
}

// row is a model row, as everywhere; col the terminal's column.
void TerminalRenderer::draw_pane_cell(int row, int col, const PaneCell& cell, std::string* out) {
  if (cell.width == 0) return;
  if (cell.ambiguous) {
    // As a wide ambiguous cell of the screen: the second column blanked
    // first, so that a narrow drawing leaves nothing stale there.
    pane_move_to(row, col + 1, out);
    set_pane_attribute(cell.tone, out);
    out->push_back(' ');
    host_col_ = col + 2;
  }
  pane_move_to(row, col, out);
  set_pane_attribute(cell.tone, out);
  out->append(cell.text);
  if (cell.exact) {
    host_col_ += cell.width;
  } else {
    host_row_ = -1;
    host_col_ = -1;
  }
}

// Right of the screen only the cursor address, or nothing when the cursor
// already stands there.
void TerminalRenderer::pane_move_to(int row, int col, std::string* out) {
  if (row == host_row_ && col == host_col_) return;
  if (seq_.move) out->append(seq_.move(row - top_, col));
  host_row_ = row;
  host_col_ = col;
}

// The pane is drawn in the terminal's own colours: a tone is a colour of
// its own (none without colours), a visible control is reversed.
void TerminalRenderer::set_pane_attribute(PaneTone tone, std::string* out) {
  HostAttribute wanted;
  wanted.reverse = tone == PaneTone::visible;
  if (color_) {
    const int ansi = tone == PaneTone::name ? 6 : tone == PaneTone::note ? 3 : -1;
    wanted.foreground = ansi < 0 ? -1 : (bright_ ? ansi + 8 : ansi);
  }
  if (attribute_known_ && !background_set_ && attribute_ == wanted) return;
  const bool reset = !attribute_known_ || background_set_ || (attribute_.reverse && !wanted.reverse) ||
                     (attribute_.foreground != wanted.foreground && wanted.foreground < 0) ||
                     (wanted.reverse && !attribute_.reverse && seq_.reverse.empty());
  if (reset) {
    out->append(seq_.reset);
    attribute_ = HostAttribute{};
    background_set_ = false;
    attribute_known_ = true;
  }
  if (wanted.reverse && !attribute_.reverse) out->append(seq_.reverse);
  if (wanted.foreground != attribute_.foreground && wanted.foreground >= 0)
    out->append(seq_.foreground(wanted.foreground));
  attribute_ = wanted;
}
