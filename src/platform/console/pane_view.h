// What the side pane shows: lines of host text (UTF-8), each with how it
// is fitted to the pane's width and the tone it is drawn in. The platform's
// top fills it for the highlighted entry; the console lays it out on a
// terminal wide enough and draws only the cells that changed.
#pragma once

#include <string>
#include <vector>

// A terminal this wide has room for the pane: the 80 columns of the
// screen, one blank column, and the pane.
inline constexpr int PANE_MIN_TERMINAL_COLS = 110;
// The pane's first column; its last is the terminal's last but one, so that
// no character whose width the terminal judges otherwise can wrap the line.
inline constexpr int PANE_FIRST_COL = 81;
inline int pane_width(int terminal_cols) { return terminal_cols - PANE_FIRST_COL - 1; }

enum class PaneTone : unsigned char {
  plain,
  name,     // the host name
  note,     // what the pane says itself: reading, not text, empty, why not
  visible,  // a control byte or a byte that is no character, shown as text
};

enum class PaneFit : unsigned char {
  wrap,       // over as many rows as it takes
  cut_end,    // one row, its end cut off with "…" (a file's line: tabs expanded)
  cut_start,  // one row, its start cut off with "…" (a directory)
};

struct PaneLine {
  std::string text;  // UTF-8 as far as it goes; anything else shows as visible bytes
  PaneFit fit = PaneFit::cut_end;
  PaneTone tone = PaneTone::plain;
  bool operator==(const PaneLine&) const = default;
};

struct PaneView {
  std::vector<PaneLine> lines;  // from the top; those past the pane's last row are left out
  bool operator==(const PaneView&) const = default;
};
