/*
 * Turns one mouse event, when there is one, into a result the key loop can act on: nothing, a
 * key's scan code, or a slot of the page. The kind of event is sorted first; for a left click the
 * row then decides between the key bar and the grid. The entry and time of the last cell click
 * stay in g_state, so a pair is recognised across two calls.
 */
#include "control/mouse_keys.h"

#include "common/layout.h"
#include "common/state.h"
#include "console/key_bar.h"
#include "filelist/grid.h"
#include "platform/keyboard/keyboard.h"

namespace {

constexpr uint8_t LEFT_BUTTON = 1;

// The blanks between the labels are no key.
int16_t key_bar_key(int16_t col, uint8_t* scan_code) {
  for (const KeyBarLabel& label : key_bar_labels()) {
    if (col >= label.first_col && col <= label.last_col) {
      *scan_code = label.scan_code;
      return MOUSE_KEY;
    }
  }
  return MOUSE_NOTHING;
}

// A click on the cell of an entry; the click is remembered for the next.
int16_t cell_click(const MouseEvent& click, int16_t current_index, int16_t page_last_slot, uint8_t* scan_code,
                   int16_t* slot) {
  const int16_t pointed = slot_at(click.col, click.row, page_last_slot);
  if (pointed < 0) {
    // Forgetting the entry here means that cell, gap, cell does not count as a double click.
    g_state.clicked_index = -1;
    return MOUSE_NOTHING;
  }
  const auto index = static_cast<int16_t>(g_state.page_index * ENTRIES_PER_PAGE + pointed);
  // The entry must already be highlighted: the first click on another cell gives MOUSE_CELL, and
  // the second becomes RETURN only if the caller has moved the highlight there.
  const bool second = index == current_index && index == g_state.clicked_index &&
                      click.time_ms - g_state.clicked_time_ms <= DOUBLE_CLICK_MS;
  // The click after a double click starts a new pair.
  g_state.clicked_index = second ? int16_t{-1} : index;
  g_state.clicked_time_ms = click.time_ms;
  if (second) {
    *scan_code = scan::enter;
    return MOUSE_KEY;
  }
  if (index == current_index) return MOUSE_NOTHING;
  *slot = pointed;
  return MOUSE_CELL;
}

}  // namespace

int16_t mouse_meaning(int16_t current_index, int16_t page_last_slot, uint8_t* scan_code, int16_t* slot) {
  MouseEvent event;
  if (!kbd_mouse_event(&event)) return MOUSE_NOTHING;
  switch (event.kind) {
    case MouseKind::wheel_down:
      *scan_code = scan::roll_up;
      return MOUSE_KEY;
    case MouseKind::wheel_up:
      *scan_code = scan::roll_down;
      return MOUSE_KEY;
    case MouseKind::click:
      break;
  }
  if (event.button != LEFT_BUTTON) return MOUSE_NOTHING;
  if (event.row == KEY_BAR_ROW) return key_bar_key(event.col, scan_code);
  return cell_click(event, current_index, page_last_slot, scan_code, slot);
}
