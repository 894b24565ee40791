/*
 * Checks the terminal renderer by playing its bytes into an emulated host terminal and comparing
 * that with the screen model they came from. Console bytes go into a ScreenModel, the renderer
 * appends output for a given terminal size, and a HostScreen takes that output and records its
 * cells, cursor, title and errors. The renderer remembers what it sent last, so each output has to
 * reach the same host in order; a new host matches only after a first render, an invalidate or a
 * change of size. The later tests add the side pane, whose expected cells come from laying out the
 * same view a second time.
 */
#include "platform/console/render_terminal.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "host_screen.h"
#include "platform/codeset/line_drawing.h"
#include "platform/codeset/sjis.h"
#include "platform/console/window_title.h"

// Frees what setupterm loaded (terminfo_cleanup.cpp).
void forget_loaded_terminal();

namespace {

// The model takes Shift-JIS while the literals here are UTF-8. Frame pieces are written as raw
// \x86 pairs instead.
std::string sj(const char* utf8) { return sjis_literal(utf8); }

// A list screen as the system draws it: title, frame, key bar, text in
// colours, kanji and half-width katakana; cursor hidden.
std::string list_screen_bytes() {
  std::string out = "\x1b[>1h\x1b[>5h\x1b[37m\x1b[2J";
  out += "\x1b[35m**\x1b[37m" + sj(" カレント・ディレクトリ ") + "\x1b[35m**\x1b[37m";
  out += "\x1b[1;72H" + sj("【読込】");
  out += "\x1b[2;71HPage 1/2\r\n";
  // The top edge is a corner of one column, 38 pieces of two columns and another corner: 1 + 76 +
  // 1 = 78 columns. The right-hand bars below are placed at column 78 to meet it.
  out += "\x1b[36m\x1b[5;1H\x86\x52";
  for (int i = 0; i < 38; ++i) out += "\x86\xA3";
  out += "\x86\x56\r\n";
  for (int row = 6; row <= 22; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H\x86\x46\r\n";
    out += "\x1b[" + std::to_string(row) + ";78H\x86\x46\r\n";
  }
  // No cursor move is needed here: the line end after the bar on row 22 has left the cursor at the
  // start of row 23.
  out += "\x86\x5A";
  for (int i = 0; i < 38; ++i) out += "\x86\xA3";
  out += "\x86\x5E\r\n\x1b[37m";
  // Two names side by side, the first highlighted. Later tests move the highlight by writing both
  // again at these positions, columns 3 and 14 of row 6.
  out += "\x1b[6;3H\x1b[37;7mSAMPLE.LG\x1b[m\x1b[6;14HOTHER.LG";
  // The key bar is on row 24 counted from 1, model row 23. Model row 24 stays empty, which the
  // tests with 24 terminal rows need.
  out += "\x1b[24;2H\x1b[37;7m" + sj("f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ") + "\x1b[m \x1b[37;7m" + sj(" f･3 ドライブ ") + "\x1b[m ";
  return out;
}

// What the host should show in a cell of the model.
std::string host_text_of(const ScreenCell& cell) {
  const std::string utf8 = sjis_to_utf8(cell.text);
  // A frame piece of two columns is a single two-byte cell in the model, but the host gets two box
  // characters of one column each. So \x86\xA3 is expected as ━━, while a kanji, also two bytes,
  // is expected once.
  const bool wide_piece = cell.text.size() == 2 && pc98_is_wide_line_piece(static_cast<unsigned char>(cell.text[0]),
                                                                           static_cast<unsigned char>(cell.text[1]));
  return wide_piece ? utf8 + utf8 : utf8;
}

// One letter per column for the attribute: reverse or not, then the host
// colour and background ('*' where the colour of a plain blank does not show).
std::string model_attributes(const ScreenModel& screen, int row, bool color) {
  std::string out;
  for (int col = 0; col < ScreenModel::COLS; ++col) {
    const ScreenCell& cell = screen.cell(col, row);
    // The right half of a wide character takes the attributes of its left half, one column back. A
    // right half is therefore expected only from column 1 on.
    const ScreenCell& shown = cell.width == 0 ? screen.cell(col - 1, row) : cell;
    const bool plain_blank = shown.text == " " && !shown.reverse;
    out += shown.reverse ? 'R' : '-';
    // Model colours run from 30, so reversed text in colour 36 gives "R60 ": reverse, colour 6,
    // background 0. Without colour the same cell gives "Rdd ".
    out += !color ? 'd' : plain_blank ? '*' : static_cast<char>('0' + shown.color - 30);
    // With colour on, the host must have been given background 0 explicitly; its own default
    // background would read as d and fail.
    out += color ? '0' : 'd';
    out += ' ';
  }
  return out;
}

// Builds the same string from the host's side, where a negative colour means the terminal's
// default. Colours are written as one digit, so this suits hosts driven with the eight basic
// colours; the terminfo test, which gets colour 14, looks at cells directly.
std::string host_attributes(const HostScreen& host, int row) {
  std::string out;
  for (int col = 0; col < ScreenModel::COLS; ++col) {
    const HostCell& cell = host.cell(col, row);
    const HostCell& shown = cell.width == 0 ? host.cell(col - 1, row) : cell;
    const bool plain_blank = shown.text == " " && !shown.reverse;
    out += shown.reverse ? 'R' : '-';
    // The default is tested before the blank. A blank left in the default colour thus reads as d,
    // not *, and fails when colour is on.
    out += shown.fg < 0 ? 'd' : plain_blank ? '*' : static_cast<char>('0' + shown.fg);
    out += shown.bg < 0 ? 'd' : static_cast<char>('0' + shown.bg);
    out += ' ';
  }
  return out;
}

// Compares all 25 model rows with the host's rows of the same number, so the host needs at least
// 25 rows. The 24-row tests do their own comparison with a shifted row.
void expect_host_shows(const HostScreen& host, const ScreenModel& screen, bool color = true) {
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    std::string expected;
    for (int col = 0; col < ScreenModel::COLS; ++col) expected += host_text_of(screen.cell(col, row));
    EXPECT_EQ(host.text(0, row, ScreenModel::COLS), expected);
    EXPECT_EQ(host_attributes(host, row), model_attributes(screen, row, color));
  }
  EXPECT_EQ(host.cursor_visible(), screen.cursor_visible());
  // A hidden cursor may rest wherever the last write left it, so its position counts only while it
  // is shown.
  if (screen.cursor_visible()) {
    EXPECT_EQ(host.cursor_col(), screen.cursor_col());
    EXPECT_EQ(host.cursor_row(), screen.cursor_row());
  }
}

// A model together with the renderer that follows it. The renderer keeps its memory between calls,
// so a second render gives only what changed since the first.
struct Rig {
  ScreenModel screen;
  // The last argument turns colour on. The fourth, left out here, says whether ambiguous
  // characters take two columns in the pane.
  TerminalRenderer renderer{ansi_sequences(), "UTF-8", true};

  std::string render(int cols = 80, int rows = 25) {
    std::string out;
    renderer.render(screen, cols, rows, &out);
    return out;
  }
};

TEST(TerminalRenderer, FirstPresentShowsTheWholeScreen) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  HostScreen host(80, 25);
  host.feed(rig.render());
  expect_host_shows(host, rig.screen);
  // The corner takes one column and the first edge piece the next two, so three columns show ┏━━.
  EXPECT_EQ(host.text(0, 4, 3), "┏━━");
  EXPECT_EQ(host.text(77, 5, 1), "┃");
}

TEST(TerminalRenderer, LargerTerminalGetsTheScreenTopLeft) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  HostScreen host(120, 40);
  host.feed(rig.render(120, 40));
  expect_host_shows(host, rig.screen);
  // What lies right of column 80 and below the model's rows must be blank, not merely left alone.
  EXPECT_EQ(host.text(80, 4, 40), std::string(40, ' '));
  EXPECT_EQ(host.text(0, 30, 80), std::string(80, ' '));
}

TEST(TerminalRenderer, LaterPresentsSendOnlyTheChanges) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  HostScreen host(80, 25);
  const std::string full = rig.render();
  host.feed(full);

  struct Step {
    const char* name;
    std::string input;
    // The most bytes the step may send. Zero for the first step means that an unchanged screen
    // gives an empty string.
    size_t max_bytes;
  };
  const Step steps[] = {
      {"nothing changed", "", 0},
      {"highlight moves", "\x1b[6;3H\x1b[36mSAMPLE.LG\x1b[6;14H\x1b[37;7mOTHER.LG\x1b[m", 80},
      {"kanji replaces text", "\x1b[3;3H" + sj("漢字のファイル"), 80},
      {"cursor shown and moved", "\x1b[>5l\x1b[25;1H", 20},
      {"cursor moved within the page", "\x1b[10;10H", 12},
      {"one character typed", "a", 24},
  };
  // The steps build on each other, on one host. Comparing the whole screen after each shows that a
  // saving in bytes has not left an old cell behind.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    rig.screen.feed(step.input);
    const std::string out = rig.render();
    EXPECT_LE(out.size(), step.max_bytes) << testing::PrintToString(out);
    host.feed(out);
    expect_host_shows(host, rig.screen);
  }
  // A full repaint of the same screen costs far more than a cursor move.
  rig.renderer.invalidate();
  // The cursor step may take 12 bytes, so the repaint must take more than 600. This shows the
  // small limits above are real savings and that invalidate drops the renderer's memory.
  EXPECT_GT(rig.render().size(), 50 * steps[4].max_bytes);
}

TEST(TerminalRenderer, FullRepaintPlacesTheCursorOncePerRow) {
  Rig rig;
  rig.screen.feed("\x1b[36m");
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    // Rows filled to the last column, each with a letter of its own, so a row drawn one line off
    // shows up in the comparison.
    rig.screen.feed("\x1b[" + std::to_string(row + 1) + ";1H" + std::string(80, static_cast<char>('a' + row)));
  }
  HostScreen host(80, 25);
  host.feed(rig.render());
  expect_host_shows(host, rig.screen);
  // One move for each of the 25 rows and one more to put the cursor in its final place, 26 in all.
  EXPECT_LE(host.moves(), ScreenModel::ROWS + 1);
}

TEST(TerminalRenderer, NoColorKeepsReverseOnly) {
  ScreenModel screen;
  screen.feed(list_screen_bytes());
  TerminalRenderer renderer(ansi_sequences(), "UTF-8", false);
  std::string out;
  renderer.render(screen, 80, 25, &out);
  // Sequences such as \x1b[36m and \x1b[40m must be absent, while reverse, \x1b[7m, must still
  // come.
  EXPECT_EQ(out.find("\x1b[3"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[4"), std::string::npos);
  EXPECT_NE(out.find("\x1b[7m"), std::string::npos);
  HostScreen host(80, 25);
  host.feed(out);
  expect_host_shows(host, screen, false);
}

// Below 80 x 24 the notice, wrapped at its blanks, shown whole down to 20
// columns.
TEST(TerminalRenderer, SmallTerminalShowsTheSizeNeededUntilLargeEnough) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  struct Size {
    int cols, rows;
    std::vector<std::string> lines;
  };
  // Lines break at a blank and may fill the width exactly: "Terminal 20x8 is too" has 20
  // characters and fits 20 columns. At 30 columns the first line stops at 28, since the next word
  // would pass the edge.
  const Size sizes[] = {
      {60, 20, {"Terminal 60x20 is too small: pikosel needs 80x24"}},
      {80, 23, {"Terminal 80x23 is too small: pikosel needs 80x24"}},
      {79, 30, {"Terminal 79x30 is too small: pikosel needs 80x24"}},
      {30, 10, {"Terminal 30x10 is too small:", "pikosel needs 80x24"}},
      {20, 8, {"Terminal 20x8 is too", "small: pikosel needs", "80x24"}},
  };
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.lines[0]);
    EXPECT_EQ(terminal_size_notice_lines(size.cols, size.rows), size.lines);
    // A new host for each size works because the size differs from the one before, so the renderer
    // draws the notice afresh.
    HostScreen host(size.cols, size.rows);
    host.feed(rig.render(size.cols, size.rows));
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    for (size_t line = 0; line < size.lines.size(); ++line) {
      const std::string& text = size.lines[line];
      EXPECT_EQ(host.text(0, static_cast<int>(line), size.cols), text + std::string(size.cols - text.size(), ' '));
    }
    // The longest notice here takes three rows, so row 4 must be blank at each size.
    EXPECT_EQ(host.text(0, 4, size.cols), std::string(size.cols, ' '));
    EXPECT_TRUE(rig.renderer.too_small());
    // Nothing is sent again while the size stays.
    rig.screen.feed("\x1b[3;3Hx");
    EXPECT_EQ(rig.render(size.cols, size.rows), "");
  }
  // Once large enough, a terminal in any state gets the whole screen.
  HostScreen host(80, 25);
  // This host has seen none of the earlier output, so the screen comes out right only if the
  // renderer clears and draws the lot.
  host.feed("garbage on the terminal");
  host.feed(rig.render());
  expect_host_shows(host, rig.screen);
  EXPECT_FALSE(rig.renderer.too_small());
}

// The way out on the last row, below a blank one; a terminal with no row
// to spare shows the notice alone.
TEST(TerminalRenderer, SmallTerminalTellsTheWayOutOnItsLastRow) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  struct Size {
    int cols, rows;
    std::vector<std::string> last_rows;  // from the terminal's last row up
  };
  // At 20 x 5 the notice takes rows 0 to 2, row 3 stays blank and row 4 tells the way out. At 12
  // columns that line wraps and takes two rows. At 30 x 3 the notice leaves one row, too few for a
  // blank and a line, so it is left out.
  const Size sizes[] = {
      {60, 20, {"Ctrl-C leaves.", ""}},
      {20, 5, {"Ctrl-C leaves.", "", "80x24"}},
      {12, 10, {"leaves.", "Ctrl-C", ""}},
      {30, 3, {"", "pikosel needs 80x24"}},
  };
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    HostScreen host(size.cols, size.rows);
    host.feed(rig.render(size.cols, size.rows));
    for (size_t up = 0; up < size.last_rows.size(); ++up) {
      const std::string& text = size.last_rows[up];
      // Counts from the bottom: the first entry is row rows - 1, the next the row above it.
      EXPECT_EQ(host.text(0, size.rows - 1 - static_cast<int>(up), size.cols),
                text + std::string(static_cast<size_t>(size.cols) - text.size(), ' '));
    }
  }
}

// 80 x 24: rows 0-23 while row 24 is empty; rows 1-24 while the cursor or
// any text is on row 24; back again when it is empty once more.
TEST(TerminalRenderer, TwentyFourRowsLeaveOutTheRowNotInUse) {
  struct Step {
    const char* name;
    const char* bytes;
    int top;  // the model row on the terminal's first row
  };
  // Each step starts from the state the last one left. The second shows the cursor on model row
  // 24; the third hides it but puts text there, so the view stays shifted. Two blanks over that
  // text bring it back, and a hidden cursor on the row does not shift it again.
  const Step steps[] = {
      {"list screen", "", 0},
      {"cursor shown on row 24", "\x1b[25;1H\x1b[>5l", 1},
      {"answer wraps onto row 24", "\x1b[>5hab", 1},
      {"row 24 cleared, cursor hidden", "\x1b[25;1H  ", 0},
      {"hidden cursor on row 24", "\x1b[25;5H", 0},
  };
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  HostScreen host(80, 24);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    rig.screen.feed(step.bytes);
    host.feed(rig.render(80, 24));
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    EXPECT_FALSE(rig.renderer.too_small());
    for (int row = 0; row < 24; ++row) {
      std::string expected;
      // With top at 1 the terminal's row 0 shows model row 1, and model row 0 is the one left out.
      for (int col = 0; col < ScreenModel::COLS; ++col) expected += host_text_of(rig.screen.cell(col, row + step.top));
      EXPECT_EQ(host.text(0, row, ScreenModel::COLS), expected) << "terminal row " << row;
    }
    EXPECT_EQ(host.cursor_visible(), rig.screen.cursor_visible());
    if (rig.screen.cursor_visible()) {
      // The cursor shifts with the text: model row 24 is the terminal's row 23.
      EXPECT_EQ(host.cursor_row(), rig.screen.cursor_row() - step.top);
      EXPECT_EQ(host.cursor_col(), rig.screen.cursor_col());
    }
  }
}

// A two-column character that a terminal may draw one column wide (☆, ○)
// leaves nothing stale in its second column, on a terminal that draws it
// narrow and on one that draws it wide.
TEST(TerminalRenderer, AmbiguousWideCharactersLeaveNoStaleColumn) {
  // The renderer is built alike in both passes and is not told how the terminal draws, so the same
  // bytes have to suit both widths.
  for (const bool ambiguous_wide : {false, true}) {
    SCOPED_TRACE(ambiguous_wide ? "drawn wide" : "drawn narrow");
    Rig rig;
    HostScreen host(80, 25, HostScreen::Text::utf8, ambiguous_wide);
    // Letters in the first six columns: the b in column 1 and the e in column 4 end up under the
    // second halves of ☆ and ○, where they could stay behind.
    rig.screen.feed("\x1b[>5h\x1b[2Jabcdef");
    host.feed(rig.render());
    // The title's stars over letters, as after a refused answer scrolled.
    rig.screen.feed("\x1b[1;1H" + sj("☆") + "x" + sj("○") + "\x1b[33m" + sj("漢"));
    host.feed(rig.render());
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    const std::string shown = host.text(0, 0, 8);
    // The model has ☆ in columns 0-1, x in 2, ○ in 3-4 and 漢 in 5-6. Drawn narrow, a blank must
    // fill columns 1 and 4; drawn wide, the character covers them itself. Both ways x and 漢 keep
    // their columns.
    EXPECT_EQ(shown, ambiguous_wide ? "☆x○漢 " : "☆ x○ 漢 ");
    EXPECT_EQ(host.cell(4, 0).text, ambiguous_wide ? "" : " ");
  }
}

TEST(TerminalRenderer, InvalidateAndResizeRepaintEverything) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  // Gives the renderer something to remember. Without this the first case would pass as a first
  // present, even if invalidate did nothing.
  rig.render();
  struct Case {
    const char* name;
    bool invalidate;
    int cols, rows;
  };
  // The last case returns to a size already drawn before the change. That still counts as a
  // resize, since the terminal's contents are no longer those the renderer remembers.
  const Case cases[] = {{"invalidated", true, 80, 25}, {"resized", false, 100, 30}, {"resized back", false, 80, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.invalidate) rig.renderer.invalidate();
    HostScreen host(c.cols, c.rows);
    host.feed("old contents");
    host.feed(rig.render(c.cols, c.rows));
    expect_host_shows(host, rig.screen);
  }
}

TEST(TerminalRenderer, BellPassesThroughOnce) {
  Rig rig;
  // Takes the first full paint out of the way, so the renders below carry little besides the bell.
  rig.render();
  rig.screen.feed("\x07");
  std::string out = rig.render();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\x07'), 1);
  EXPECT_EQ(rig.render().find('\x07'), std::string::npos);
  rig.screen.feed("\x07");
  // The bell must get through even when the terminal is too small and shows only the notice.
  out = rig.render(40, 10);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\x07'), 1);
}

// Whatever bytes reach the console, what goes to the host is only the
// renderer's own sequences and printable text.
TEST(TerminalRenderer, NoCellTextReachesTheTerminalAsAControl) {
  std::string hostile;
  // All byte values upwards, then downwards, so that a byte is followed once by its upper and once
  // by its lower neighbour. Double-byte characters are thus begun with different second bytes.
  for (int b = 0; b < 256; ++b) hostile += static_cast<char>(b);
  for (int b = 255; b >= 0; --b) hostile += static_cast<char>(b);
  // Complete sequences as well: setting a title, asking for the cursor position, switching
  // screens, a device string, and the C1 introducer both as a single byte and in UTF-8. The
  // literals are split so that the digits after them do not join the hex escape.
  hostile +=
      "\x1b]0;owned\x07\x1b[6n\x1b[?1049h\x1bP+q\x1b\\\x9b"
      "2J\xc2\x9b"
      "31m";
  struct Case {
    const char* codeset;
    HostScreen::Text text;
  };
  // The host has to read the bytes in the code set the renderer writes, or parts of characters
  // would be taken for something else.
  const Case cases[] = {{"UTF-8", HostScreen::Text::utf8},
                        {"ISO-8859-1", HostScreen::Text::single_byte},
                        {"ANSI_X3.4-1968", HostScreen::Text::single_byte}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    ScreenModel screen;
    // Starts the bytes on rows 1, 7, 13, 19 and 25, the last being the bottom row.
    for (int row = 1; row <= 25; row += 6) screen.feed("\x1b[" + std::to_string(row) + ";1H" + hostile);
    TerminalRenderer renderer(ansi_sequences(), c.codeset, true);
    std::string out;
    renderer.render(screen, 80, 25, &out);
    HostScreen host(80, 25, c.text);
    host.feed(out);
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    // One render rings at most four times however many bells the model has counted: ten counted
    // gives four, two gives two.
    EXPECT_EQ(host.bells(), screen.bell_count() > 0 ? std::min(screen.bell_count(), 4) : 0);
  }
}

// Without the characters: ? for text, + - | for the frame, in their columns.
TEST(TerminalRenderer, CodeSetWithoutTheCharactersShowsAsciiStandIns) {
  ScreenModel screen;
  screen.feed("a" + sj("漢ｶ") + "\x86\x46\x86\xA3" + "b");
  TerminalRenderer renderer(ansi_sequences(), "ANSI_X3.4-1968", true);
  std::string out;
  renderer.render(screen, 80, 25, &out);
  HostScreen host(80, 25, HostScreen::Text::single_byte);
  host.feed(out);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  // 漢 takes two columns and so two question marks, ｶ one; the bar becomes | and the two-column
  // edge piece --. The b therefore stays in column 7.
  EXPECT_EQ(host.text(0, 0, 8), "a???|--b");
}

// Japanese code sets give every box character two columns: the one-column
// pieces become + and |, a two-column piece is one box character, not two.
TEST(TerminalRenderer, JapaneseCodeSetsKeepTheFrameInItsColumns) {
  for (const char* codeset : {"EUC-JP", "SHIFT_JIS"}) {
    SCOPED_TRACE(codeset);
    ScreenModel screen;
    // Two corners and a bar of one column each, with two edge pieces of two columns between the
    // corners.
    screen.feed("\x86\x52\x86\xA3\x86\xA3\x86\x56\x86\x46");
    TerminalRenderer renderer(ansi_sequences(), codeset, true);
    std::string out;
    renderer.render(screen, 80, 25, &out);
    // The expected bytes for ━ depend on the code set, so iconv gives them and the output is
    // searched for that character.
    iconv_t cd = iconv_open(codeset, "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in[] = "\xE2\x94\x81";  // ━
    char encoded[8];
    char* in_ptr = in;
    // The three bytes of the character, without the literal's closing zero.
    size_t in_left = 3;
    char* out_ptr = encoded;
    size_t out_left = sizeof encoded;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<size_t>(-1));
    iconv_close(cd);
    const std::string heavy(encoded, static_cast<size_t>(out_ptr - encoded));
    size_t pieces = 0;
    // Steps on by the whole character after each hit, so no byte is counted twice.
    for (size_t at = out.find(heavy); at != std::string::npos; at = out.find(heavy, at + heavy.size())) ++pieces;
    EXPECT_EQ(pieces, 2u) << "one box character per two-column piece";
    // The two corners become + and the single bar |, as neither can take the two columns a box
    // character has in these code sets.
    EXPECT_EQ(std::count(out.begin(), out.end(), '+'), 2);
    EXPECT_EQ(std::count(out.begin(), out.end(), '|'), 1);
  }
}

// A terminal that gives box characters two columns still gets every other
// character in its own column.
TEST(TerminalRenderer, CellsLandInTheirColumnsWhateverWidthTheTerminalGivesBoxes) {
  ScreenModel screen;
  screen.feed(
      "\x86\x46"
      "ab\x86\x46" +
      sj("漢") +
      "c\x86\xA3"
      "d\x86\x52\x86\x56"
      "e");
  TerminalRenderer renderer(ansi_sequences(), "UTF-8", true);
  std::string out;
  renderer.render(screen, 80, 25, &out);
  // This host gives box characters two columns, so the bar in column 0 spreads over column 1. The
  // a belongs in column 1 and lands there only if the renderer places the cursor again after the
  // bar.
  HostScreen host(80, 25, HostScreen::Text::utf8, true);
  host.feed(out);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  // Columns as the model counts them: bars at 0 and 3, 漢 at 4-5, the edge piece at 7-8 and the
  // corners at 10 and 11. The letters and the kanji fill the columns between.
  const struct {
    int col;
    const char* text;
  } placed[] = {{1, "a"}, {2, "b"}, {4, "漢"}, {6, "c"}, {9, "d"}, {12, "e"}};
  for (const auto& p : placed) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(host.cell(p.col, 0).text, p.text);
  }
}

// Without an alternate screen: below the screen where there is room, else
// at the start of the last row, and nothing scrolls.
// Without an alternate screen the shell's prompt comes on a fresh line
// below everything drawn: under the last row in use, or on a line scrolled
// in when that row is the terminal's last.
TEST(TerminalRenderer, CloseLeavesTheCursorShownOnAFreshLineBelowTheScreen) {
  struct Case {
    const char* what;
    int rows;
    int last_used;  // model row of the key bar
    int cursor_row;
    int scrolled;  // rows the screen moved up
  } cases[] = {
      {"room below the screen", 30, 23, 24, 0},
      {"row 24 free at 25 rows", 25, 23, 24, 0},
      {"the key bar on the last row of 24", 24, 23, 23, 1},
      {"row 24 in use at 25 rows", 25, 24, 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    // The X is drawn in green and reversed, so that a colour or reverse left on when closing can
    // be noticed at the prompt. KEYS marks the last row in use.
    rig.screen.feed("\x1b[>5h\x1b[32;7mX\x1b[m\x1b[" + std::to_string(c.last_used + 1) + ";1HKEYS");
    HostScreen host(80, c.rows);
    host.feed(rig.render(80, c.rows));
    std::string out;
    // close gets the terminal's rows because they decide between moving down and scrolling. With
    // the key bar on row 23 of a 24-row terminal there is no row below, so the screen scrolls by
    // one: KEYS goes to row 22 and the cursor stands on row 23.
    rig.renderer.close(c.rows, &out);
    host.feed(out);
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    // A 24-row terminal shows model rows 1-24 while row 24 is in use.
    const int top = c.rows < 25 && c.last_used == 24 ? 1 : 0;
    EXPECT_EQ(host.text(0, c.last_used - top - c.scrolled, 4), "KEYS");
    // After a scroll the top row has left the terminal, and X with it.
    if (c.scrolled == 0) {
      EXPECT_EQ(host.text(0, 0, 1), "X");
    }
    EXPECT_TRUE(host.cursor_visible());
    EXPECT_EQ(host.cursor_row(), c.cursor_row);
    EXPECT_EQ(host.cursor_col(), 0);
    EXPECT_EQ(host.text(0, c.cursor_row, 80), std::string(80, ' '));
    // Types a character as the shell would. It must come in the terminal's default colour and not
    // reversed.
    host.feed("y");
    EXPECT_EQ(host.cell(0, c.cursor_row).fg, -1);
    EXPECT_FALSE(host.cell(0, c.cursor_row).reverse);
  }
}

// Sets TERM for one block and puts the old value back at its end. The environment belongs to the
// whole process, so without this later tests would see the changed type.
class ScopedTerm {
 public:
  explicit ScopedTerm(const char* value) {
    const char* old = std::getenv("TERM");
    // Remembers whether TERM was set at all, since unset and empty are put back differently.
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    setenv("TERM", value, 1);
  }
  ~ScopedTerm() {
    // Terminfo keeps the loaded terminal for the process. It is dropped here so that the next
    // block loads its own type.
    forget_loaded_terminal();
    if (had_) {
      setenv("TERM", old_.c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(TerminfoSequences, LoadsTheTerminalsOwnSequences) {
  {
    ScopedTerm term("xterm-256color");
    TerminalSequences seq;
    // The three blocks cover the three results: 1 when the sequences were loaded, -1 for dumb and
    // 0 for a name that has no entry. The first needs the xterm-256color entry on the machine; the
    // rest of the block is pointless without it, hence ASSERT.
    ASSERT_EQ(terminfo_sequences(&seq), 1);
    // move takes row and column from 0, row first, and the terminal counts from 1.
    EXPECT_EQ(seq.move(23, 0), "\x1b[24;1H");
    EXPECT_EQ(seq.colors, 256);
    EXPECT_EQ(seq.foreground(15), "\x1b[97m");
    EXPECT_EQ(seq.reverse, "\x1b[7m");
    // With 16 colours or more the PC-98's colours are the bright ones.
    ScreenModel screen;
    screen.feed("\x1b[36mA\x1b[30mB");
    TerminalRenderer renderer(seq, "UTF-8", true);
    std::string out;
    renderer.render(screen, 80, 25, &out);
    HostScreen host(80, 25);
    host.feed(out);
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    // Colour 36 is number 6 of the basic eight, and its bright form is 6 + 8 = 14. Black is the
    // exception and stays 0, as the B shows; as 8 it would be grey on the black background.
    EXPECT_EQ(host.cell(0, 0).fg, 14);
    EXPECT_EQ(host.cell(1, 0).fg, 0);
    EXPECT_EQ(host.cell(0, 0).bg, 0);
  }
  {
    ScopedTerm term("dumb");
    TerminalSequences seq;
    EXPECT_EQ(terminfo_sequences(&seq), -1);
  }
  {
    ScopedTerm term("no-such-terminal-type");
    TerminalSequences seq;
    EXPECT_EQ(terminfo_sequences(&seq), 0);
  }
}

}  // namespace

// The side pane right of the screen.
namespace {

constexpr int WIDE = 160;

// What the terminal should show in the pane's columns of row: the layout's
// text, wide characters once.
std::string pane_row_text(const std::vector<PaneRow>& rows, int row) {
  std::string text;
  for (const PaneCell& cell : rows[static_cast<size_t>(row)]) text += cell.text;
  return text;
}

// Lays the view out anew and compares it with the host's columns right of the screen, including
// the blank column on either side. top is the model row shown on the terminal's first row.
void expect_pane_shows(const HostScreen& host, const PaneView& view, int cols, int rows, int top = 0) {
  PaneText text("UTF-8", false);
  // The pane is no taller than the part of the screen in view: 25 rows on a terminal of 30. On one
  // of 24 rows it is 24, with top at 0 or at 1.
  const int height = std::min(rows, ScreenModel::ROWS - top);
  const std::vector<PaneRow> laid_out = lay_out_pane(view, pane_width(cols), height, text);
  for (int row = 0; row < height; ++row) {
    SCOPED_TRACE(testing::Message() << "pane row " << row);
    EXPECT_EQ(host.text(ScreenModel::COLS, row, 1), " ") << "the column between";
    EXPECT_EQ(host.text(PANE_FIRST_COL, row, pane_width(cols)), pane_row_text(laid_out, row));
    EXPECT_EQ(host.text(cols - 1, row, 1), " ") << "the terminal's last column";
  }
}

// At 160 columns each of these lines takes one row, the empty one too, so the last line is on row
// 6. Two tests name that row; a line added or made longer would move it.
PaneView sample_pane() {
  return PaneView{{{"banana120-with-a-long-name.lg", PaneFit::wrap, PaneTone::name},
                   {"/srv/class/week1/", PaneFit::cut_start},
                   {"1,234 bytes", PaneFit::cut_end},
                   {"バナナの絵をかきます", PaneFit::wrap},
                   {""},
                   {"to banana\t:size", PaneFit::cut_end},
                   {"\x1b]2;pwned\x07\x1b[2J", PaneFit::cut_end}}};
}

TEST(SidePane, DrawnRightOfTheScreenOnlyOnAWideTerminal) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  const PaneView pane = sample_pane();
  struct Step {
    int cols;
    bool pane_shown;
  };
  // The pane comes, goes and comes back, and the last two steps sit on either side of the
  // narrowest width that shows it, 110 columns.
  for (const Step& step : {Step{WIDE, true}, Step{100, false}, Step{WIDE, true}, Step{110, true}, Step{109, false}}) {
    SCOPED_TRACE(testing::Message() << step.cols << " columns");
    HostScreen host(step.cols, 25);
    host.feed("old contents everywhere");
    std::string out;
    rig.renderer.render(rig.screen, step.cols, 25, &out, &pane);
    host.feed(out);
    expect_host_shows(host, rig.screen);
    if (step.pane_shown) {
      expect_pane_shows(host, pane, step.cols, 25);
      if (step.cols == WIDE) {
        EXPECT_EQ(host.text(PANE_FIRST_COL, 6, 8), "^[]2;pwn") << "a file's sequences show as text";
      }
    } else {
      for (int row = 0; row < 25; ++row) {
        // Without the pane the columns past the screen must be cleared of the old contents.
        EXPECT_EQ(host.text(80, row, step.cols - 80), std::string(step.cols - 80, ' '));
      }
    }
  }
}

// Random screens, panes and sizes: whatever came before, what the terminal
// shows is the model in the 80 columns and the laid-out pane beside them,
// and nothing the renderer sends is foreign to the terminal.
TEST(SidePane, ScreenAndPaneAgreeWithTheirModelsAfterRandomChanges) {
  // The fixed seed repeats the same steps on the next run, so the step number in a failure's trace
  // can be reached again.
  std::mt19937 random(20270104);
  const std::vector<std::string> texts = {
      sj("ABC.LG"), sj("漢字"),     sj("ｶﾀｶﾅ"),           "\x86\x52\x86\xA3\x86\x56",
      "Page 1/2",   sj("【読込】"), std::string(30, ' '), sj("ﾃﾞｨﾚｸﾄﾘ")};
  const std::vector<std::string> pane_texts = {"banana120.lg",
                                               "かめの家に行く長い名前のファイル.lg",
                                               "\tindented\tline",
                                               "\x1b[31mred\x1b[m",
                                               "",
                                               "α…β",
                                               "e\xcc\x81t\xc3\xa9",
                                               "\xff\xfe bytes",
                                               std::string(200, 'x'),
                                               "ｶﾀｶﾅ"};
  const std::vector<std::pair<int, int>> sizes = {{WIDE, 25}, {WIDE, 24}, {130, 25}, {100, 25}, {WIDE, 30}};
  Rig rig;
  PaneView pane = sample_pane();
  std::pair<int, int> size = sizes[0];
  HostScreen host(size.first, size.second);
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    // Of six draws two write text on the screen, two replace the pane, one may change the size and
    // one clears the screen or writes on its last row.
    switch (random() % 6) {
      case 0:
      case 1: {
        const int row = static_cast<int>(random() % 24) + 1;
        const int col = static_cast<int>(random() % 70) + 1;
        rig.screen.feed("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H\x1b[" +
                        std::to_string(31 + random() % 7) + (random() % 3 == 0 ? ";7m" : "m") +
                        texts[random() % texts.size()]);
        break;
      }
      case 2:
      case 3: {
        pane.lines.clear();
        const size_t lines = random() % 12;
        for (size_t line = 0; line < lines; ++line) {
          // The draws cover the values 0 to 2 of the fit and 0 to 3 of the tone. An enumerator
          // past these is not tried unless the divisor is raised.
          pane.lines.push_back({pane_texts[random() % pane_texts.size()], static_cast<PaneFit>(random() % 3),
                                static_cast<PaneTone>(random() % 4)});
        }
        break;
      }
      case 4: {
        // A terminal of another size is drawn again whole.
        const std::pair<int, int> resized = sizes[random() % sizes.size()];
        // The host is replaced only for a real change of size, because only then does the renderer
        // repaint. A blank host of the same size would lack what the renderer believes is already
        // there.
        if (resized != size) host = HostScreen(resized.first, resized.second);
        size = resized;
        break;
      }
      default:
        // The second string puts ab on model row 24 with the cursor shown and then hides it. On a
        // 24-row terminal this shifts the view down by a row until the screen is cleared.
        rig.screen.feed(random() % 2 ? "\x1b[2J" : "\x1b[>5l\x1b[25;5Hab\x1b[>5h");
        break;
    }
    std::string out;
    rig.renderer.render(rig.screen, size.first, size.second, &out, &pane);
    host.feed(out);
    // Works out for itself which model row is on top: 1 when the terminal has fewer than 25 rows
    // and the last model row holds text, otherwise 0.
    const int top = size.second < 25 && rig.screen.row_utf8(24).find_first_not_of(' ') != std::string::npos ? 1 : 0;
    if (size.second >= 25) expect_host_shows(host, rig.screen);
    if (size.first >= PANE_MIN_TERMINAL_COLS) expect_pane_shows(host, pane, size.first, size.second, top);
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    // Stops at the first step that fails; the steps after it would mostly report the same wrong
    // cells again.
    if (HasFailure()) break;
  }
}

// With no pane (PIKOSEL_PANE=0) a wide terminal gets byte for byte what a
// terminal of 80 columns gets.
TEST(SidePane, WithoutItAWideTerminalGetsTheSameBytes) {
  Rig narrow;
  Rig wide;
  // The last frame writes in columns 79 and 80. They are the edge of the narrow terminal but not
  // of the wide one, and the bytes must still be alike.
  const std::vector<std::string> frames = {list_screen_bytes(),
                                           "\x1b[6;3H\x1b[37mSAMPLE.LG\x1b[6;14H\x1b[37;7mOTHER.LG",
                                           "\x1b[3;3H" + sj("漢字のファイル"), "\x1b[2J\x1b[5;79Hxy"};
  for (const std::string& frame : frames) {
    narrow.screen.feed(frame);
    wide.screen.feed(frame);
    std::string narrow_out;
    std::string wide_out;
    narrow.renderer.render(narrow.screen, 80, 25, &narrow_out);
    wide.renderer.render(wide.screen, WIDE, 25, &wide_out, nullptr);
    // Compared after each frame, so the partial updates have to agree as well as the first full
    // paint.
    EXPECT_EQ(wide_out, narrow_out);
  }
}

// A move sends no cell of the pane that did not change, and a pane that
// fills in sends no cell of the screen.
TEST(SidePane, EachPresentSendsOnlyTheCellsThatChanged) {
  Rig rig;
  rig.screen.feed(list_screen_bytes());
  PaneView pane = sample_pane();
  HostScreen host(WIDE, 25);
  std::string out;
  rig.renderer.render(rig.screen, WIDE, 25, &out, &pane);
  host.feed(out);

  // Drops the record of the first full paint, so that written() then holds only the cells of the
  // next render.
  host.forget_written();
  rig.screen.feed("\x1b[6;3H\x1b[37mSAMPLE.LG\x1b[6;14H\x1b[37;7mOTHER.LG\x1b[m");
  out.clear();
  rig.renderer.render(rig.screen, WIDE, 25, &out, &pane);
  host.feed(out);
  for (const auto& [col, row] : host.written()) EXPECT_LT(col, ScreenModel::COLS) << "row " << row;
  // An empty record would let the loop above pass without checking anything.
  EXPECT_FALSE(host.written().empty());

  host.forget_written();
  // Replaces the line on row 6, which took 17 columns with its controls shown as text, by one of
  // three. The columns left over must be blanked, all within the 40 bytes allowed below.
  pane.lines.back() = {"end", PaneFit::cut_end};
  out.clear();
  rig.renderer.render(rig.screen, WIDE, 25, &out, &pane);
  host.feed(out);
  for (const auto& [col, row] : host.written()) {
    EXPECT_GE(col, PANE_FIRST_COL);
    EXPECT_EQ(row, 6);
  }
  expect_pane_shows(host, pane, WIDE, 25);
  EXPECT_LT(out.size(), 40u) << testing::PrintToString(out);
}

// An ambiguous character given two columns in an East Asian locale leaves
// the cell after it exact whichever width the terminal gives it.
TEST(SidePane, AmbiguousCharactersLeaveTheNextCellExact) {
  for (const bool drawn_wide : {false, true}) {
    SCOPED_TRACE(drawn_wide ? "drawn wide" : "drawn narrow");
    ScreenModel screen;
    // The last argument makes ambiguous characters two columns wide, so α has the pane's first two
    // columns and x the third. If the terminal draws α in one column, x is right only when the
    // cursor is placed again.
    TerminalRenderer renderer(ansi_sequences(), "UTF-8", true, true);
    HostScreen host(WIDE, 25, HostScreen::Text::utf8, drawn_wide);
    const PaneView pane{{{"αx", PaneFit::cut_end}}};
    std::string out;
    renderer.render(screen, WIDE, 25, &out, &pane);
    host.feed(out);
    EXPECT_EQ(host.errors(), std::vector<std::string>{});
    EXPECT_EQ(host.cell(PANE_FIRST_COL + 2, 0).text, "x");
  }
}

TEST(SidePane, WindowTitleIsSavedSetAndPutBack) {
  TerminalSequences seq = ansi_sequences();
  // The title sequences are filled in here by hand; push saves the terminal's title and pop puts
  // it back.
  seq.title_push = TITLE_PUSH;
  seq.title_start = TITLE_START;
  seq.title_end = TITLE_END;
  seq.title_pop = TITLE_POP;
  ScreenModel screen;
  TerminalRenderer renderer(seq, "UTF-8", true);
  HostScreen host(80, 25);
  host.feed("\x1b]2;shell\x07");
  const auto present = [&] {
    std::string out;
    renderer.render(screen, 80, 25, &out);
    host.feed(out);
  };
  // With no title set, a render leaves the shell's title alone.
  present();
  EXPECT_EQ(host.title(), "shell");
  renderer.set_title(renderer.title_text("banana120.lg"));
  present();
  EXPECT_EQ(host.title(), "banana120.lg");
  // The old title is saved once, when the first title is set. The count then goes back to 0 when
  // the title is given up, to 1 with the next name and to 0 on close; a count left over would mean
  // the shell's title was not put back.
  EXPECT_EQ(host.saved_titles(), 1u);
  renderer.set_title(renderer.title_text("\x1b]2;pwned\x07"));
  present();
  EXPECT_EQ(host.title(), "shell") << "a name holding controls is no title";
  EXPECT_EQ(host.saved_titles(), 0u);
  renderer.set_title(renderer.title_text("かめ.lg"));
  present();
  EXPECT_EQ(host.title(), "かめ.lg");
  std::string out;
  renderer.close(25, &out);
  host.feed(out);
  EXPECT_EQ(host.title(), "shell");
  EXPECT_EQ(host.saved_titles(), 0u);
  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  // From a signal handler, with a title saved or none.
  std::string farewell;
  renderer.farewell(true, true, &farewell);
  // A reverse search from position 0 matches only at the very start, so the title must be put back
  // before anything else is sent.
  EXPECT_EQ(farewell.rfind(TITLE_POP, 0), 0u);
  // farewell is given a cleared string, so what the first call wrote cannot be found in the second
  // check.
  farewell.clear();
  renderer.farewell(true, false, &farewell);
  EXPECT_EQ(farewell.find(TITLE_POP), std::string::npos);
}

}  // namespace
