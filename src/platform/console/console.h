// Room console: the PC-98 text screen behind standard output. The system
// writes the PC-98 console's escape sequences and Shift-JIS through the
// narrow calls below (the equivalents of putc, puts, fputs and printf on
// stdout); the room sends that stream on as the pc98 byte stream, or keeps a
// screen model of 80 x 25 cells and draws it on the host terminal.
// Promise: the system's bytes are never changed on the pc98 wire, and the
// host terminal shows what a PC-98 would, whatever its code set.
#pragma once

#include <cstddef>
#include <string>

class ScreenModel;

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

// pc98: the system's bytes on standard output, each LF as CR LF.
// terminal: the screen model drawn on the host terminal (standard output).
// test: the screen model and a log of the system's bytes, nothing written.
enum class ConsoleMode { pc98, terminal, test };

// The mode PIKOSEL_CONSOLE asks for (value may be null or empty: terminal
// when standard output is a terminal, else pc98). False for a value that
// names no mode.
bool console_mode_from(const char* value, bool stdout_is_terminal, ConsoleMode* mode);

// Chooses the sink; called once by the platform's start-up before any
// output (again in tests: a fresh screen and byte log). Terminal mode reads
// TERM, the locale's code set and NO_COLOR here. False, with the reason in
// *error, when the terminal cannot be driven (a type that cannot place the
// cursor); the mode is then left as it was.
bool console_open(ConsoleMode mode, std::string* error = nullptr);
ConsoleMode console_mode();
// Brings the host up to date: flushes standard output (pc98), draws the
// changes of the screen model (terminal). Called before every wait for a
// key or a line and at exit.
void console_present();
// Forgets what the host terminal shows, so that the next present repaints
// everything (resize, SIGCONT, Ctrl-L).
void console_invalidate();
// Flushes, and in terminal mode leaves the terminal as it was found
// (cursor shown, attributes reset, the user's screen back or the cursor
// below the screen). keep_message: the program ends on a message (a fatal
// stop), whose lines are written again on the user's screen when the run
// was on the alternate screen, so that they stay readable.
enum class CloseKind { plain, keep_message };
void console_close(CloseKind kind = CloseKind::plain);
// True while the terminal is too small to show the screen: keys are then
// dropped, so that nothing unseen moves or is picked.
bool console_drops_keys();

// For a signal handler on the way out: in terminal mode writes the
// prebuilt bytes that reset the attributes, show the cursor and give the
// user's screen back. Async-signal-safe (one write, no allocation).
void console_restore_from_signal();

// Whether mouse reports are to be taken: the terminal was asked for them
// (or the console is the tests').
bool console_mouse_active();
// The screen cell under a terminal position (all from 0); false outside
// the screen or while the terminal does not show it.
bool console_cell_at(int host_col, int host_row, int* col, int* row);

// The screen model that terminal and test modes keep.
ScreenModel& console_screen();
// The system's bytes since test mode was opened or the log cleared.
std::string& console_byte_log();
