// The platform's own wiring of the console: the output chosen at start-up,
// the host brought up to date, the terminal given back at the end or from a
// signal handler, and the mouse's cells. The system writes through
// console.h alone.
#pragma once

#include <string>

class ScreenModel;
struct PaneView;

// pc98: the system's bytes on standard output, each LF as CR LF.
// terminal: the screen model drawn on the host terminal (standard output).
enum class ConsoleMode { pc98, terminal };

// The mode PIKOSEL_CONSOLE asks for (value may be null or empty: terminal
// when standard output is a terminal, else pc98). False for a value that
// names no mode.
bool console_mode_from(const char* value, bool stdout_is_terminal, ConsoleMode* mode);

// Chooses the output, with a fresh screen model, and drops a sink
// set_console_sink installed; called once by the platform's start-up before
// any output. Terminal mode reads
// TERM, the locale's code set and NO_COLOR here. False, with the reason in
// *error, when the terminal cannot be driven (a type that cannot place the
// cursor); the mode is then left as it was.
bool console_open(ConsoleMode mode, std::string* error = nullptr);
ConsoleMode console_mode();
// Brings the host up to date: writes the pc98 stream kept so far, waiting
// for the host to take it (pc98), draws the changes of the screen model
// (terminal). Called before every wait for a key or a line and at exit.
void console_present();
// Forgets what the host terminal shows, so that the next present repaints
// everything (resize, SIGCONT, Ctrl-L).
void console_invalidate();
// Writes what is left, to a terminal within half a second (one that does
// not read gets what it takes, in order, and the rest is dropped), and in
// terminal mode leaves the terminal as it was found (cursor shown,
// attributes reset, the user's screen back or the cursor below the
// screen). keep_message: the program ends on a message (a fatal stop),
// whose lines are written again on the user's screen when the run was on
// the alternate screen, so that they stay readable.
enum class CloseKind { plain, keep_message };
void console_close(CloseKind kind = CloseKind::plain);
// True while the terminal is too small to show the screen: keys are then
// dropped, so that nothing unseen moves or is picked.
bool console_drops_keys();

// For a signal handler on the way out: in terminal mode writes the
// prebuilt bytes that reset the attributes, show the cursor and give the
// user's screen back. Async-signal-safe (one write, no allocation).
void console_restore_from_signal();

// Whether mouse reports are to be taken: the terminal (or the installed
// sink) was asked for them.
bool console_mouse_active();
// The screen cell under a terminal position (all from 0); false outside
// the screen or while the terminal does not show it.
bool console_cell_at(int host_col, int host_row, int* col, int* row);

// The side pane right of the screen, on a terminal of 110 columns or more
// (terminal mode, unless PIKOSEL_PANE is 0): whether one is drawn at all.
bool console_pane_enabled();
// What the pane shows for the entry the screen highlights now. It stays
// until the screen is next cleared, and is left out while the cursor is
// shown (an answer is typed); a view of no lines leaves the pane blank.
void console_set_pane(const PaneView& view);
// Called at every present that draws the pane, before it is drawn: the
// owner brings the view up to date (console_set_pane). Null: none.
void console_set_pane_refresh(void (*refresh)());
// The terminal's window title from the next present on: utf8 (a host
// name), where the terminal keeps a stack of titles (the one it had is
// saved first); empty, or a text that holds a control, a format character
// or a byte that is no UTF-8, puts the saved one back.
void console_set_title(const std::string& utf8);
// Whether the terminal takes a title from console_set_title.
bool console_title_enabled();

// The screen the output keeps, for the echo of a typed line: the terminal's
// screen model, or the installed sink's; null for the pc98 stream.
const ScreenModel* console_screen();
