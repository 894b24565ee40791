// The mode of the input terminal: saved once, before anything changes it,
// switched to raw input for the run, and given back on every way out.
#pragma once

// Saves the mode of standard input (the first time only) and switches it to
// raw input: no echo, no line buffering, keys as typed; Ctrl-C and Ctrl-Z
// still signal. Returns false when standard input is no terminal.
bool terminal_raw_enter();
// Back to the saved mode; the unread input is dropped.
void terminal_raw_leave();
bool terminal_raw_active();

// Async-signal-safe forms for the handlers: the saved mode back, or raw
// input again after a stop.
void terminal_restore_from_signal();
void terminal_reenter_from_signal();

// Leaves raw mode when it goes out of scope (and at exit for a static one).
class RawModeGuard {
 public:
  RawModeGuard() = default;
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  ~RawModeGuard() { terminal_raw_leave(); }
};
