// The PC-98 console on standard output: the narrow set of output calls
// that all of the system's screen output goes through (the equivalents of
// putc, puts, fputs and printf on stdout), and the hooks the platform uses
// to show the screen on the host.
#pragma once

#include <cstddef>

// putc(c, stdout): one byte.
void con_putc(int c);
// puts(s): the text and a line feed.
void con_puts(const char* s);
// fputs(s, stdout): the text alone.
void con_write(const char* s);
// printf(fmt, ...) on stdout.
int con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// fflush(stdout); in terminal mode the screen is brought up to date.
void con_flush();

// Platform side (not for the system's code) ---------------------------------

enum class ConsoleMode { pc98, terminal, test };

// Chooses the sink; called once by the platform's start-up before any output.
void console_open(ConsoleMode mode);
ConsoleMode console_mode();
// Brings the host terminal up to date with the screen model (terminal mode);
// called before every wait for a key or a line and at exit.
void console_present();
// Forgets what the host terminal shows, so that the next present repaints
// everything (resize, SIGCONT, Ctrl-L).
void console_invalidate();
// Flushes, and in terminal mode leaves the terminal as it was found
// (cursor shown, attributes reset, cursor below the screen).
void console_close();
