// Message screens: a failure the user can correct is told on the list
// frame, in yellow lines at fixed places, and the program waits for any key.
// Every such screen is a Notice drawn by show_notice.
#pragma once

#include <cstdint>
#include <span>

// How a line of a notice ends: as written, or with a line feed (puts).
enum class LineEnd : int16_t { none, line_feed };

struct NoticeLine {
  int16_t col;
  int16_t row;
  const char* text;  // Shift-JIS
  LineEnd end;
};

// Where the beep of a refused answer sounds in the drawing, if at all.
enum class NoticeBeep : int16_t { none, first, after_clear, after_frame };

struct Notice {
  bool clears_screen;  // false: drawn over a screen cleared already
  NoticeBeep beep;
  bool blanks_title_row;  // row 0 blanked after the frame, before the lines
  std::span<const NoticeLine> lines;
};

// The any-key line (28 columns) centred at column 26 of row.
NoticeLine any_key_line(int16_t row, LineEnd end);

// Draws the notice (clear, frame, beep, yellow lines) and waits for one
// key, which is not used. Yellow stays selected.
void show_notice(const Notice& notice);
