// The signals that end, stop or resize the program while it runs.
#pragma once

// Every catchable signal whose default action ends the process (HUP, INT,
// QUIT, TERM, PIPE, ALRM, USR1, USR2, VTALRM, PROF, XCPU, the crash
// signals SEGV, BUS, FPE, ILL, ABRT, and the rest): the terminal is given
// back and the program ends by the signal's default action (status 128 +
// its number), writing nothing else. SIGTSTP: the terminal is given back,
// the program stops, and on SIGCONT it takes raw input again and has the
// screen drawn anew. SIGWINCH: the screen is drawn anew at the next wake. A
// signal ignored when the program started stays ignored (nohup, a shell
// without job control).
void signals_install();

// Ends the program as SIGHUP does (the terminal given back, nothing
// written, status 129): for a terminal found closed, or a hang-up noticed
// while no key is read.
[[noreturn]] void end_as_hang_up();

// Wakes a wait for input when a signal came (read end of a pipe), or -1.
int signals_wake_fd();
// Wakes that wait from any thread, so that the screen is brought up to date
// (the side pane's read came in). Async-signal-safe.
void signals_wake();
// True (once) when the screen is to be drawn anew after a resize or a stop;
// empties the wake pipe.
bool signals_take_redraw();
