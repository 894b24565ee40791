// Whether the terminal console sets the terminal's window title (OSC 2),
// and the sequences: only where the terminal also keeps a stack of titles
// (xterm's CSI 22;0t and 23;0t), so that the title it had is put back on
// every way out.
#pragma once

inline constexpr char TITLE_PUSH[] = "\x1b[22;0t";
inline constexpr char TITLE_START[] = "\x1b]2;";
inline constexpr char TITLE_END[] = "\x07";
inline constexpr char TITLE_POP[] = "\x1b[23;0t";

// What tells whether the terminal takes a title; any text may be null.
struct TitleEnvironment {
  const char* term = nullptr;  // TERM
  const char* tmux = nullptr;  // TMUX: set inside tmux
  const char* sty = nullptr;   // STY: set inside GNU screen
  bool xterm_like = false;     // terminfo's XT
};

bool window_title_wanted(const TitleEnvironment& environment);
