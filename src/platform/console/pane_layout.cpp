/*
 * Turns the view's lines into a full rectangle of cells. Each line becomes cells through PaneText,
 * is then wrapped, kept whole or cut as its fit asks, and at the end blanks fill every row to the
 * width. Cutting and wrapping go by whole characters, so a wide one is never parted from its
 * padding cell.
 */
#include "platform/console/pane_layout.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr char ELLIPSIS[] = "…";

// The characters of a row of cells: each a cell of one or two columns with
// the padding cell after a wide one.
struct Unit {
  size_t first;
  size_t count;
  int width;
};

// A wide character followed by a narrow one, three cells in all, gives the units {0, 2, 2} and {2,
// 1, 1}.
std::vector<Unit> units_of(const std::vector<PaneCell>& cells) {
  std::vector<Unit> units;
  for (size_t at = 0; at < cells.size(); ++at) {
    if (cells[at].width == 0 && !units.empty()) {
      ++units.back().count;
      continue;
    }
    units.push_back(Unit{at, 1, cells[at].width});
  }
  return units;
}

void append_units(const std::vector<PaneCell>& cells, const std::vector<Unit>& units, size_t from, size_t to,
                  PaneRow* row) {
  for (size_t unit = from; unit < to; ++unit) {
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(units[unit].first);
    row->insert(row->end(), first, first + static_cast<std::ptrdiff_t>(units[unit].count));
  }
}

// Counting cells is counting columns here, because a wide character brings two cells.
void pad(PaneRow* row, int width) {
  while (static_cast<int>(row->size()) < width) row->push_back(PaneCell{});
}

// The row of cells cut to width, the cut side marked with an ellipsis.
PaneRow cut_row(const std::vector<PaneCell>& cells, const std::vector<PaneCell>& ellipsis, int width, bool keep_end) {
  const std::vector<Unit> units = units_of(cells);
  // The ellipsis may take two columns, so its measured width is set aside. In a pane narrower than
  // the ellipsis no room is left, and the row comes out empty.
  const int room = std::max(width - cells_width(ellipsis), 0);
  PaneRow row;
  int used = 0;
  if (!keep_end) {
    size_t taken = 0;
    while (taken < units.size() && used + units[taken].width <= room) used += units[taken++].width;
    append_units(cells, units, 0, taken, &row);
    if (cells_width(ellipsis) <= width) row.insert(row.end(), ellipsis.begin(), ellipsis.end());
    return row;
  }
  // Walks back from the last character. With 9 columns of room and only wide characters, four fit
  // (8 columns), and pad later fills what is left.
  size_t first = units.size();
  while (first > 0 && used + units[first - 1].width <= room) used += units[--first].width;
  if (cells_width(ellipsis) <= width) row.insert(row.end(), ellipsis.begin(), ellipsis.end());
  append_units(cells, units, first, units.size(), &row);
  return row;
}

// The cells over rows of at most width columns; a wide character that
// would cross the edge starts the next row.
std::vector<PaneRow> wrapped_rows(const std::vector<PaneCell>& cells, int width) {
  // Starting with one row makes an empty line take up a blank row.
  std::vector<PaneRow> rows(1);
  int used = 0;
  const std::vector<Unit> units = units_of(cells);
  for (size_t unit = 0; unit < units.size(); ++unit) {
    // At width 5 a third wide character would reach column 6, so it opens a new row. The test on
    // used avoids an empty row before a character too wide for any.
    if (used + units[unit].width > width && used > 0) {
      rows.emplace_back();
      used = 0;
    }
    if (units[unit].width > width) continue;
    append_units(cells, units, unit, unit + 1, &rows.back());
    used += units[unit].width;
  }
  return rows;
}

}  // namespace

std::vector<PaneRow> lay_out_pane(const PaneView& view, int width, int height, PaneText& text) {
  std::vector<PaneRow> rows;
  if (width <= 0 || height <= 0) return rows;
  for (const PaneLine& line : view.lines) {
    if (static_cast<int>(rows.size()) >= height) break;
    std::vector<PaneCell> cells;
    // Tabs are expanded for cut_end alone; the other fits show them as ^I.
    text.append(line.text, line.tone, line.fit == PaneFit::cut_end, &cells);
    if (line.fit == PaneFit::wrap) {
      for (PaneRow& row : wrapped_rows(cells, width)) {
        if (static_cast<int>(rows.size()) >= height) break;
        rows.push_back(std::move(row));
      }
      continue;
    }
    if (cells_width(cells) <= width) {
      rows.push_back(std::move(cells));
      continue;
    }
    std::vector<PaneCell> ellipsis;
    // The ellipsis is no escaped byte, so it does not take the visible tone.
    text.append(ELLIPSIS, line.tone == PaneTone::visible ? PaneTone::plain : line.tone, false, &ellipsis);
    rows.push_back(cut_row(cells, ellipsis, width, line.fit == PaneFit::cut_start));
  }
  // The loops stop at height, so this only adds empty rows, which pad then fills.
  rows.resize(static_cast<size_t>(height));
  for (PaneRow& row : rows) pad(&row, width);
  return rows;
}
