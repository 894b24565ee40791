// The mouse in the key loop: what the last mouse event stands for.
#pragma once

#include <cstdint>

// Results of mouse_meaning.
inline constexpr int16_t MOUSE_NOTHING = 0;  // a click elsewhere, another button, the highlighted cell once
inline constexpr int16_t MOUSE_KEY = 1;      // the key in *scan_code
inline constexpr int16_t MOUSE_CELL = 2;     // a click on another cell of an entry: the slot in *slot

// A label of the key bar is its function key, the wheel turns the page
// (down: ROLL UP, up: ROLL DOWN), a click on a cell that holds an entry
// points at it, and a second click on the highlighted cell within
// DOUBLE_CLICK_MS is RETURN.
inline constexpr uint32_t DOUBLE_CLICK_MS = 500;
int16_t mouse_meaning(int16_t current_index, int16_t page_last_slot, uint8_t* scan_code, int16_t* slot);
