// The side pane laid out: the view's lines fitted to the pane's width,
// row after row, as cells of the terminal's code set.
#pragma once

#include <vector>

#include "platform/console/pane_text.h"
#include "platform/console/pane_view.h"

// Exactly as many cells as the pane is wide (a wide character is its cell
// and a padding cell).
using PaneRow = std::vector<PaneCell>;

// height rows of width cells: the lines from the top, each fitted as it
// asks, blank rows under them; what does not fit below is left out.
std::vector<PaneRow> lay_out_pane(const PaneView& view, int width, int height, PaneText& text);
