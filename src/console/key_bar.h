// The key bar on row 23: each label, the columns it covers and the function
// key it stands for. The drawing and the mouse both read this one table.
#pragma once

#include <cstdint>
#include <span>

struct KeyBarLabel {
  const char* text;   // Shift-JIS, one column per byte
  int16_t first_col;  // the label's first and last screen columns
  int16_t last_col;
  uint8_t scan_code;  // the key a click on the label stands for
};

// The labels from left to right, one blank between each and the next.
std::span<const KeyBarLabel> key_bar_labels();
