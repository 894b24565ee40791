// Keyboard and function keys: scan-code reads, the keyboard flush, the
// save, blank and restore of the function-key definitions, and the beep.
#pragma once

#include <cstdint>

#include "platform/keyboard/keyboard.h"

uint8_t read_scan_code();
void flush_keyboard();
// write: FN_KEYS_READ or FN_KEYS_WRITE.
uint16_t function_key_service(int16_t write, uint8_t* block);
void save_and_clear_function_keys();
void restore_function_keys();
void beep();
