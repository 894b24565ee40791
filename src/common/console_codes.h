// The PC-98 console codes the system writes, kept here once: the fatal stop,
// which runs below the console, writes some of them too.
#pragma once

inline constexpr char BELL = '\x07';
inline constexpr const char SHOW_CURSOR_CODE[] = "\x1b[>5l";
inline constexpr const char HIDE_CURSOR_CODE[] = "\x1b[>5h";
inline constexpr const char RESET_ATTRIBUTES_CODE[] = "\x1b[m";
inline constexpr const char CLEAR_SCREEN_CODE[] = "\x1b[2J";
inline constexpr const char SHOW_FUNCTION_LINE_CODE[] = "\x1b[>1l";
inline constexpr const char HIDE_FUNCTION_LINE_CODE[] = "\x1b[>1h";
