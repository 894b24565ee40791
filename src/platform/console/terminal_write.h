// Writes to a terminal on the way out, each with a deadline: a terminal that
// does not read (a stalled link, a paused pane) cannot hold an exit. What it
// has not taken by then is dropped, and the bytes that give the terminal
// back go in its place, to be read whenever it reads again.
#pragma once

#include <cstdint>
#include <string_view>

// CLOCK_MONOTONIC in nanoseconds (async-signal-safe).
int64_t monotonic_ns();

// How long the farewell of any way out waits on the terminal.
inline constexpr int64_t FAREWELL_WAIT_NS = 500'000'000;

// The way out has begun (the exit): every terminal write from here on shares
// one second.
void way_out_begin();
// The end of that second; before way_out_begin, one second from now.
int64_t way_out_deadline();

// An ending signal came during a shut-down that is to finish: writes that
// wait on the terminal give up at once (async-signal-safe).
void terminal_writes_hurry();

// Writes bytes to fd, which must be non-blocking, until they are all out or
// deadline_ns has passed (or the writes were hurried and the terminal takes
// no more); true when every byte went. Async-signal-safe.
bool write_within(int fd, std::string_view bytes, int64_t deadline_ns);
// The farewell of a way out: first the rest of the screen, then what gives
// the terminal back, within the deadline; where the terminal did not take it
// all, its unread output is dropped and the farewell alone written again.
// Async-signal-safe.
void write_farewell(int fd, std::string_view screen, std::string_view farewell, int64_t deadline_ns);

// A second, non-blocking description of the terminal at fd, so that the
// description the shell shares is never changed; -1 when fd is no terminal.
int open_nonblocking_terminal(int fd);
// Writes bytes to fd on the way out: to a terminal within the deadline (by
// default way_out_deadline), to anything else as a plain write. True when
// every byte went.
bool write_on_way_out(int fd, std::string_view bytes, int64_t deadline_ns = way_out_deadline());
