// What the environment says of the terminal: its type by name, and the
// variables terminal programs set.
#pragma once

#include <cstring>

// "xterm", "xterm-256color", "screen.xterm-256color": term names the type
// name, then ends or goes on with a variant.
inline bool names_terminal_type(const char* term, const char* name) {
  const size_t length = std::strlen(name);
  if (std::strncmp(term, name, length) != 0) return false;
  const char next = term[length];
  return next == '\0' || next == '-' || next == '.';
}

// A variable such as TMUX or STY, set and not empty.
inline bool is_set(const char* value) { return value != nullptr && value[0] != '\0'; }
