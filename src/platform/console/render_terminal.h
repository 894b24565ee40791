// Draws the screen model on a host terminal the way a terminal multiplexer
// does: it remembers what the terminal shows and sends only the cells that
// changed, each placed exactly, in the PC-98 look (white on black) in the
// top-left 80 x 25. A terminal of 24 rows shows rows 0-23, or rows 1-24
// while the last row is in use. It writes into a buffer, so that the
// terminal's sequences, code set and size can be supplied from outside.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/pane_layout.h"
#include "platform/console/pane_view.h"
#include "platform/console/render_text.h"
#include "platform/console/screen_model.h"

// The host terminal's own sequences; an empty one is not sent.
struct TerminalSequences {
  std::string clear;                                  // clear the screen, cursor home
  std::string reset;                                  // every attribute off
  std::string reverse;                                // reverse video on
  std::string hide_cursor;                            // civis
  std::string show_cursor;                            // cnorm
  std::string bel;                                    // bell
  std::string to_column_zero;                         // cr: to column 0 of the same row
  std::string clear_to_end;                           // el: blanks from the cursor to the end of its row
  std::string enter_screen;                           // smcup: to the alternate screen
  std::string leave_screen;                           // rmcup: back to the user's screen
  std::function<std::string(int row, int col)> move;  // cup, both from 0
  // setaf / setab for colour 0-7, or 8-15 with colours >= 16; unset when
  // the terminal has no colours.
  std::function<std::string(int color)> foreground;
  std::function<std::string(int color)> background;
  int colors = 0;
  std::string mouse_key;    // kmous: terminfo knows the terminal's mouse report
  bool xterm_like = false;  // XT: terminfo says the terminal speaks xterm's control sequences
  // Mouse reports on with the screen, off with the rest of the way out;
  // empty while the mouse is not used.
  std::string mouse_on;
  std::string mouse_off;
  // The window title: the terminal's title saved on its stack, a title set
  // (start, the text, end) and the saved one put back; empty where the
  // terminal takes no title or keeps no stack of them.
  std::string title_push;
  std::string title_start;
  std::string title_end;
  std::string title_pop;
};

// Loads the terminfo entry of TERM and its sequences. Returns 1 when
// loaded, 0 when terminfo does not know the terminal type, -1 when the
// terminal cannot place the cursor.
int terminfo_sequences(TerminalSequences* out);
// The common ANSI sequences, for a terminal type terminfo does not know.
TerminalSequences ansi_sequences();

// The notice shown while the terminal is smaller than it needs to be, and
// the same cut into lines of at most cols columns at its blanks.
std::string terminal_size_notice(int cols, int rows);
std::vector<std::string> terminal_size_notice_lines(int cols, int rows);
// What the notice tells on the terminal's last row: the way out.
inline constexpr char TERMINAL_SIZE_WAY_OUT[] = "Ctrl-C leaves.";
// A notice cut into lines of at most cols columns at its blanks (a word
// longer than a line is cut).
std::vector<std::string> lines_of_at_most(const std::string& notice, int cols);

// The smallest terminal the screen is shown in: row 24 may be left out.
inline constexpr int MIN_TERMINAL_COLS = ScreenModel::COLS;
inline constexpr int MIN_TERMINAL_ROWS = ScreenModel::ROWS - 1;

class TerminalRenderer {
 public:
  // color false (NO_COLOR): no colours are sent, reverse video still is.
  // ambiguous_wide: the side pane gives characters of East Asian ambiguous
  // width two columns (PaneText).
  TerminalRenderer(TerminalSequences sequences, const std::string& codeset, bool color, bool ambiguous_wide = false);

  // Forgets what the terminal shows: the next render repaints everything.
  void invalidate();
  // The user's screen is back (a stop): the next render enters the
  // alternate screen again and repaints everything.
  void screen_given_back() {
    alternate_ = false;
    invalidate();
  }
  // The title saved at the push was put back (a stop): the next render
  // saves it and sets the title again.
  void title_given_back() {
    title_pushed_ = false;
    title_shown_.clear();
  }
  // Appends to out what brings a terminal of cols x rows from what it
  // shows to what screen holds, and, with pane, the side pane right of it
  // on a terminal of PANE_MIN_TERMINAL_COLS or more (an empty view blanks
  // it; a null one leaves the columns right of the screen alone).
  void render(const ScreenModel& screen, int cols, int rows, std::string* out, const PaneView* pane = nullptr);
  // The window title from the next render on: text in the terminal's code
  // set (title_text); empty puts the saved title back.
  void set_title(const std::string& text) { title_wanted_ = text; }
  // Whether the terminal is sent titles at all.
  bool takes_title() const { return !seq_.title_start.empty(); }
  // True while the terminal holds a title the renderer saved.
  bool title_pushed() const { return title_pushed_; }
  // The text of a title for utf8 in the terminal's code set; empty for a
  // text that holds what no title may (PaneText::title_text).
  std::string title_text(const std::string& utf8) {
    std::string text;
    return pane_text_.title_text(utf8, TITLE_MAX_COLS, &text) ? text : std::string();
  }
  // Appends what leaves the terminal usable after the program: attributes
  // reset, cursor shown, mouse reports off, and the user's screen back (alternate screen) or
  // the cursor on a fresh line below everything drawn (a line scrolled in
  // when the last row is in use).
  void close(int rows, std::string* out);
  // What close appends when the size is not known (from a signal handler,
  // prebuilt): entered says whether the alternate screen was entered,
  // titled whether a title was saved.
  void farewell(bool entered, bool titled, std::string* out) const;
  void farewell(bool entered, std::string* out) const { farewell(entered, false, out); }
  // Model rows first..last as plain lines (blanks at their ends dropped,
  // each ended by CR LF) in the terminal's code set, for the user's screen.
  void plain_lines(const ScreenModel& screen, int first, int last, std::string* out);

  // True while the notice is shown in place of the screen.
  bool too_small() const { return notice_shown_; }
  // True once the alternate screen was entered and not yet left.
  bool on_alternate_screen() const { return alternate_; }
  // The screen cell at a terminal position (all from 0); false outside the
  // screen, or while the terminal shows no screen (too small, not drawn).
  bool cell_at(int host_col, int host_row, int* col, int* row) const;

 private:
  struct HostAttribute {
    int foreground = -1;  // host colour, -1 for the terminal's default
    bool reverse = false;
    bool operator==(const HostAttribute&) const = default;
  };

  static constexpr int TITLE_MAX_COLS = 200;

  bool same_look(const ScreenCell& shown, const ScreenCell& wanted) const;
  void send_title(std::string* out);
  bool pane_changed(const PaneView* pane, int cols) const;
  void draw_pane(const PaneView& pane, int cols, int rows, std::string* out);
  void draw_pane_cell(int row, int col, const PaneCell& cell, std::string* out);
  void pane_move_to(int row, int col, std::string* out);
  void pane_rewrite_gap(int row, int col, const PaneRow& shown, PaneTone tone, std::string* out);
  void draw_pane_row(int row, const PaneRow& wanted, PaneRow* shown, std::string* out);
  void set_pane_attribute(PaneTone tone, std::string* out);
  HostAttribute attribute_of(const ScreenCell& cell) const;
  void repaint(std::string* out);
  void show_notice(int cols, int rows, std::string* out);
  // The last terminal row of rows that shows anything, -1 for none; when
  // what it shows is not known, the last row the screen covers.
  int last_used_row(int rows) const;
  int first_shown_row(const ScreenModel& screen, int rows) const;
  void draw_wide_ambiguous(int row, int col, const ScreenCell& cell, const HostGlyph& glyph, std::string* out);
  void draw_cell(int row, int col, const ScreenCell& cell, std::string* out);
  void move_to(int row, int col, std::string* out);
  bool can_rewrite(int row, int from, int to) const;
  const std::string& move_sequence(int row, int col);
  void set_attribute(const HostAttribute& attribute, std::string* out);
  void place_cursor(const ScreenModel& screen, std::string* out);
  void ring_bells(const ScreenModel& screen, std::string* out);

  TerminalSequences seq_;
  HostText text_;
  bool color_;
  bool bright_;

  // What the terminal shows, as far as known.
  bool known_ = false;
  bool notice_shown_ = false;
  ScreenCell shown_[ScreenModel::ROWS][ScreenModel::COLS];
  int host_row_ = -1;  // -1: unknown
  int host_col_ = -1;
  bool attribute_known_ = false;
  HostAttribute attribute_;
  bool background_set_ = false;  // black background sent since the last reset
  // cup for each cell of the terminal, formatted once: terminfo's formatter
  // is slow.
  std::string moves_[ScreenModel::ROWS][ScreenModel::COLS];
  int cursor_visible_ = -1;  // -1: unknown
  bool alternate_ = false;   // on the alternate screen
  // The model row on the terminal's first row: 1 on a 24-row terminal while
  // row 24 is in use, else 0. Rows are model rows everywhere else.
  int top_ = 0;
  int cols_ = 0;
  int rows_ = 0;
  uint64_t generation_ = 0;
  int bells_ = 0;

  // The side pane: what it shows, as far as known (no rows: nothing
  // known), and the view it was last laid out from.
  PaneText pane_text_;
  std::vector<PaneRow> pane_shown_;
  PaneView pane_view_;
  bool pane_view_drawn_ = false;
  // The window title: whether one is saved, the one asked for, the one set.
  bool title_pushed_ = false;
  std::string title_wanted_;
  std::string title_shown_;
};
