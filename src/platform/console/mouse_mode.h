// Whether the terminal console has the terminal report the mouse, and the
// sequences that switch the reports on and off: button presses and
// releases (1000) in SGR coordinates (1006), no motion.
#pragma once

inline constexpr char MOUSE_REPORTS_ON[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char MOUSE_REPORTS_OFF[] = "\x1b[?1006l\x1b[?1000l";

// pikosel_mouse: PIKOSEL_MOUSE ("0" keeps the mouse off); term: TERM;
// has_kmous: terminfo knows the terminal's mouse report. Any may be null.
bool mouse_reports_wanted(const char* pikosel_mouse, const char* term, bool has_kmous);
