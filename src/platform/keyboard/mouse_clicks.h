// Mouse reports to the events the selector takes: a click is a button
// pressed and let go on the same cell (a drag to another cell is none), the
// wheel turns at once, and motion and the sideways wheel do nothing.
#pragma once

#include <cstdint>

#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/mouse_report.h"

class ClickTracker {
 public:
  // report: as the terminal sent it; inside: whether it lies on the screen,
  // at cell col, row. True when it completes an event, put in *event.
  bool take(const MouseReport& report, bool inside, int16_t col, int16_t row, uint32_t now_ms, MouseEvent* event);
  // Forgets a button held down (the input it came with was dropped).
  void reset() { pressed_ = false; }

 private:
  bool pressed_ = false;
  int button_ = 0;
  int16_t col_ = 0;
  int16_t row_ = 0;
};
