// Hooks for the unit tests: a console that records into a screen model and
// a byte log, a scripted keyboard, and drives mapped to temporary trees.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console/screen_model.h"
#include "platform/keyboard/keyboard.h"

namespace test_platform {

// Console: output goes into a fresh screen model and byte log.
void use_test_console();
ScreenModel& screen();
// Raw bytes written since use_test_console or clear_bytes.
const std::string& bytes();
void clear_bytes();

// Keyboard: a queue of keys and typed lines (Shift-JIS), read in order.
// When the queue is empty, reads behave as at end of input.
void reset_keyboard();
void push_keys(std::initializer_list<uint8_t> scan_codes);
void push_line(const std::string& sjis_line);
// A key that types a character (Shift-JIS) at time_ms of the run's clock.
void push_typed(const std::string& sjis, uint32_t time_ms, uint8_t scan_code = scan::other);
// Text pasted (Shift-JIS): its characters as typed keys that arrive
// together; the read takes the first, and the flush after it keeps the rest
// aside for kbd_next_typed_char.
void push_pasted(const std::string& sjis_text, uint32_t time_ms);
// A mouse event, read as scan::mouse.
void push_mouse(const MouseEvent& event);
// Keys that arrive together (a key held down, keys typed while the screen
// was drawn): a read takes the first, the flush after it drops the rest.
void push_burst(std::initializer_list<uint8_t> scan_codes);
size_t pending_input();
// The block the function-key service holds now, and its writes so far.
const uint8_t* function_key_block();
int function_key_writes();

// Exit: when set, dos_exit calls hook(status) before anything else. The
// hook must not return (it throws or jumps back into the harness).
void set_exit_hook(void (*hook)(int status));

}  // namespace test_platform
