/*
 * Turns mouse reports into events by remembering one press: a press stores its button and cell, a
 * motion off that cell cancels it, and a matching release on it makes the click.
 */
#include "platform/keyboard/mouse_clicks.h"

namespace {

constexpr int WHEEL_UP = 4;
constexpr int WHEEL_DOWN = 5;
constexpr int WHEEL_RIGHT = 7;

bool is_wheel(int button) { return button >= WHEEL_UP && button <= WHEEL_RIGHT; }

}  // namespace

bool ClickTracker::take(const MouseReport& report, bool inside, int16_t col, int16_t row, uint32_t now_ms,
                        MouseEvent* event) {
  const bool on_pressed_cell = inside && col == col_ && row == row_;
  switch (report.action) {
    case MouseAction::press:
      if (!inside) {
        pressed_ = false;
        return false;
      }
      if (report.button == WHEEL_UP || report.button == WHEEL_DOWN) {
        *event =
            MouseEvent{report.button == WHEEL_UP ? MouseKind::wheel_up : MouseKind::wheel_down, 0, col, row, now_ms};
        return true;
      }
      // The sideways wheel must stop here, or it would be stored as a held button.
      if (is_wheel(report.button)) return false;
      pressed_ = true;
      button_ = report.button;
      col_ = col;
      row_ = row;
      return false;
    case MouseAction::motion:
      // Coming back to the cell does not revive the press.
      if (!on_pressed_cell) pressed_ = false;
      return false;
    case MouseAction::release: {
      // The older form does not say which button was let go (0).
      const bool same_button = report.button == button_ || report.button == 0;
      const bool click = pressed_ && same_button && on_pressed_cell;
      // Another button's release leaves the press standing: press 1, press 3, release 1 ends here,
      // and releasing 3 still clicks.
      if (!same_button) return false;
      pressed_ = false;
      if (!click) return false;
      *event = MouseEvent{MouseKind::click, static_cast<uint8_t>(button_), col, row, now_ms};
      return true;
    }
  }
  return false;
}
