// The side pane's text and layout: host text turned into terminal cells
// (widths, code sets, everything that could act on a terminal shown as
// text), the lines fitted to the pane, and which terminals get a title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/pane_layout.h"
#include "platform/console/pane_text.h"
#include "platform/console/window_title.h"

namespace {

// The cells as text: each cell's characters, a '|' after each cell, the
// right half of a wide one as "_"; a visible form in [brackets].
std::string cells_shape(const std::vector<PaneCell>& cells) {
  // A bar ends each ordinary cell, while a run of visible cells shares one pair of brackets. The
  // escape byte followed by a plain [ therefore reads "[^[][|": the first bracket pair holds ^[
  // and the last [ is a cell of its own.
  std::string shape;
  bool in_visible = false;
  for (const PaneCell& cell : cells) {
    const bool visible = cell.tone == PaneTone::visible;
    // The bracket is written only where the tone changes, before the cell's own text, so
    // neighbouring controls such as bell and delete come out as "[^G^?]".
    if (visible != in_visible) shape += visible ? "[" : "]";
    in_visible = visible;
    shape += cell.width == 0 ? "_" : cell.text;
    if (!visible) shape += "|";
  }
  // A string that ends in a control leaves the bracket open after the loop.
  if (in_visible) shape += "]";
  return shape;
}

TEST(PaneText, CharactersBecomeCellsAndControlsShowAsText) {
  struct Row {
    const char* name;
    const char* codeset;
    bool ambiguous_wide;
    std::string utf8;
    // A tab either fills up with blanks to the next stop or shows as ^I. From column 2 the next
    // stop is column 8, hence six blank cells in the second row.
    bool expand_tabs;
    std::string shape;
  };
  const std::vector<Row> rows = {
      {"ascii", "UTF-8", false, "ab c", false, "a|b| |c|"},
      {"tab to the next stop of 8", "UTF-8", false, "ab\tc", true, "a|b| | | | | | |c|"},
      {"tab of a name shown", "UTF-8", false, "a\tb", false, "a|[^I]b|"},
      {"escape sequence", "UTF-8", false, "\x1b[2Jx", false, "[^[][|2|J|x|"},
      {"bell and delete", "UTF-8", false, "\x07\x7f", false, "[^G^?]"},
      {"C1 control as UTF-8", "UTF-8", false, "\xc2\x9b", false, "[<U+009B>]"},
      {"right-to-left override", "UTF-8", false,
       "a\xe2\x80\xae"
       "b",
       false, "a|[<U+202E>]b|"},
      {"byte that is no UTF-8", "UTF-8", false, "a\xff", false, "a|[<FF>]"},
      {"cut character at the end", "UTF-8", false, "a\xe3\x81", false, "a|[<E3><81>]"},
      {"combining mark joins its letter", "UTF-8", false, "e\xcc\x81x", false, "e\xcc\x81|x|"},
      {"kana two columns", "UTF-8", false, "かa", false, "か|_|a|"},
      {"ambiguous one column by default", "UTF-8", false, "…", false, "…|"},
      {"ambiguous two columns in an East Asian locale", "UTF-8", true, "…", false, "…|_|"},
      {"half-width katakana stay narrow", "UTF-8", true, "ｶ", false, "ｶ|"},
      {"EUC-JP kanji and half-width kana", "EUC-JP", false, "漢ｶ", false, "\xb4\xc1|_|\x8e\xb6|"},
      {"ASCII code set", "ANSI_X3.4-1968", false, "a漢", false, "a|?|?|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new converter for each row, since the code set and the ambiguous width are fixed when it
    // is built.
    PaneText text(row.codeset, row.ambiguous_wide);
    std::vector<PaneCell> cells;
    text.append(row.utf8, PaneTone::plain, row.expand_tabs, &cells);
    EXPECT_EQ(cells_shape(cells), row.shape);
    for (const PaneCell& cell : cells) {
      for (char c : cell.text) {
        // Only bytes below 0x20 and 0x7F are refused. Bytes from 0x80 up must pass, because they
        // are parts of ordinary characters: the half-width kana of EUC-JP starts with 0x8E.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "a control byte reaches the terminal";
      }
    }
  }
}

TEST(PaneText, TitlesTakeOnlyPrintableNames) {
  PaneText text("UTF-8", false);
  std::string title = "unchanged";
  // The result says whether the name can be a title, and the title is written only on success.
  EXPECT_TRUE(text.title_text("banana120.lg", 200, &title));
  EXPECT_EQ(title, "banana120.lg");
  // The limit counts columns: かめ takes four of the five, and の would need a sixth. Counted in
  // bytes, even かめ would be too long at six.
  EXPECT_TRUE(text.title_text("かめの家.lg", 5, &title));
  EXPECT_EQ(title, "かめ") << "cut at whole characters";
  // One name for each way to fail: escape sequence, bell, C1 control, a byte that is no UTF-8 and
  // a direction override. One such character refuses the whole name; it is not dropped or replaced
  // as in the pane.
  for (const std::string hostile : {"a\x1b]0;x\x07.lg", "b\x07.lg",
                                    "c\xc2\x9b"
                                    "2J",
                                    "d\xff.lg", "e\xe2\x80\xae.lg"}) {
    // Filled beforehand so that a refusal which still wrote to the output would be seen.
    std::string kept = "unchanged";
    EXPECT_FALSE(text.title_text(hostile, 200, &kept)) << hostile;
    EXPECT_EQ(kept, "unchanged");
  }
}

// Each row of the layout as text, trailing blanks dropped.
std::vector<std::string> layout_rows(const PaneView& view, int width, int height) {
  PaneText text("UTF-8", false);
  std::vector<std::string> rows;
  for (const PaneRow& row : lay_out_pane(view, width, height, text)) {
    // Each row has one cell per column, blanks included; the renderer's comparison of columns
    // depends on it.
    EXPECT_EQ(static_cast<int>(row.size()), width);
    std::string line;
    for (const PaneCell& cell : row) line += cell.text;
    // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased and the row compares as "".
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

TEST(PaneLayout, LinesAreFittedAsTheyAsk) {
  struct Row {
    const char* name;
    PaneView view;
    int width;
    int height;
    std::vector<std::string> rows;
  };
  // The mark … counts as one of the columns: at width 10 nine characters of the text stay, "repeat
  // 36" from the front or "ss/week1/" from the back. At width 4, a and か fill three columns, and め
  // moves down whole, leaving the fourth blank.
  const std::vector<Row> rows = {
      {"a name wraps whole", {{{"banana120-is-long.lg", PaneFit::wrap}}}, 8, 4, {"banana12", "0-is-lon", "g.lg", ""}},
      {"a wide character does not cross the edge", {{{"aかめ", PaneFit::wrap}}}, 4, 2, {"aか", "め"}},
      {"a file's line is cut at its end", {{{"repeat 36 [fd 10]", PaneFit::cut_end}}}, 10, 1, {"repeat 36…"}},
      {"a directory is cut at its start", {{{"/srv/class/week1/", PaneFit::cut_start}}}, 10, 1, {"…ss/week1/"}},
      {"tabs expand before the cut", {{{"\tx", PaneFit::cut_end}}}, 12, 1, {"        x"}},
      {"lines past the last row are left out", {{{"a"}, {"b"}, {"c"}}}, 4, 2, {"a", "b"}},
      {"an empty line is a blank row", {{{"a"}, {""}, {"b"}}}, 4, 4, {"a", "", "b", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Comparing the whole vector checks the number of rows too: a short view is filled up with
    // blank rows to the height.
    EXPECT_EQ(layout_rows(row.view, row.width, row.height), row.rows);
  }
}

TEST(WindowTitle, OnlyTerminalsWithAStackOfTitlesGetOne) {
  struct Row {
    TitleEnvironment environment;
    bool wanted;
  };
  // The name alone does not decide. screen-256color is accepted only with tmux set, a set sty
  // refuses even an xterm, and a name not known is accepted when xterm_like says so.
  const std::vector<Row> rows = {
      {{.term = "xterm-256color"}, true},
      {{.term = "tmux-256color", .tmux = "/tmp/tmux-0/default,1,0"}, true},
      {{.term = "screen-256color", .tmux = "/tmp/tmux-0/default,1,0"}, true},
      {{.term = "screen-256color"}, false},
      {{.term = "xterm-256color", .sty = "1234.pts-0"}, false},
      {{.term = "linux"}, false},
      {{.term = "rxvt-unicode-256color"}, false},
      {{.term = "my-own-term", .xterm_like = true}, true},
      {{}, false},
  };
  for (const Row& row : rows) {
    // The last row has no term at all, so the trace needs words of its own for it.
    SCOPED_TRACE(row.environment.term != nullptr ? row.environment.term : "(no TERM)");
    EXPECT_EQ(window_title_wanted(row.environment), row.wanted);
  }
}

}  // namespace
