// Whether the terminal console has the terminal report the mouse, and the
// sequences that switch the reports on and off: button presses and
// releases (1000) in SGR coordinates (1006), no motion.
#pragma once

inline constexpr char MOUSE_REPORTS_ON[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char MOUSE_REPORTS_OFF[] = "\x1b[?1006l\x1b[?1000l";

// What tells whether the terminal reports the mouse; any text may be null.
struct MouseEnvironment {
  const char* pikosel_mouse = nullptr;  // PIKOSEL_MOUSE: "0" never, "1" always
  const char* term = nullptr;           // TERM
  const char* tmux = nullptr;           // TMUX: set inside tmux
  const char* sty = nullptr;            // STY: set inside GNU screen
  bool has_kmous = false;               // terminfo knows the terminal's mouse report
};

bool mouse_reports_wanted(const MouseEnvironment& environment);
