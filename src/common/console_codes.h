// The PC-98 console codes that both the screen primitives and the fatal stop
// write: the stop runs below the console, so the codes are kept here once.
#pragma once

inline constexpr char BELL = '\x07';
inline constexpr const char SHOW_CURSOR_CODE[] = "\x1b[>5l";
inline constexpr const char HIDE_CURSOR_CODE[] = "\x1b[>5h";
inline constexpr const char RESET_ATTRIBUTES_CODE[] = "\x1b[m";
