// The mode of the input terminal: saved once, before anything changes it,
// switched to raw input for the run, and given back on every way out.
#pragma once

#include <cstddef>

// Saves the mode of standard input (the first time only) and switches it to
// raw input: no echo, no line buffering, keys as typed; Ctrl-C and Ctrl-Z
// still signal. Returns false when standard input is no terminal.
bool terminal_raw_enter();
// Back to the saved mode at once, without waiting for the output to drain;
// the unread input is dropped.
void terminal_raw_leave();
bool terminal_raw_active();

// Async-signal-safe forms for the handlers: the saved mode back at an end
// (unread input dropped, no wait for the output), the saved mode back for a
// stop (the keys typed so far kept for after it), raw input again after a
// stop. None of them waits for the terminal to read.
void terminal_restore_from_signal();
void terminal_restore_for_stop();
void terminal_reenter_from_signal();
// The keys a stop kept, oldest first, at most size bytes; 0 when none.
size_t terminal_take_kept_keys(char* out, size_t size);

// Leaves raw mode when it goes out of scope (and at exit for a static one).
class RawModeGuard {
 public:
  RawModeGuard() = default;
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  ~RawModeGuard() { terminal_raw_leave(); }
};
