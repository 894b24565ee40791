#include "platform/console/mouse_mode.h"

#include <cstring>

namespace {

// Terminal types that speak xterm's mouse protocol, whether or not the
// terminfo entry in use says so.
constexpr const char* XTERM_LIKE[] = {
    "xterm", "screen", "tmux", "rxvt", "vte", "gnome", "konsole", "alacritty", "kitty", "foot", "wezterm", "st",
    "mintty", "putty", "iterm", "iTerm2",
};

// "xterm", "xterm-256color", "screen.xterm-256color": the name, then its end
// or a variant.
bool names_type(const char* term, const char* name) {
  const size_t length = std::strlen(name);
  if (std::strncmp(term, name, length) != 0) return false;
  const char next = term[length];
  return next == '\0' || next == '-' || next == '.';
}

}  // namespace

bool mouse_reports_wanted(const char* pikosel_mouse, const char* term, bool has_kmous) {
  if (pikosel_mouse != nullptr && std::strcmp(pikosel_mouse, "0") == 0) return false;
  if (has_kmous) return true;
  if (term == nullptr) return false;
  for (const char* name : XTERM_LIKE) {
    if (names_type(term, name)) return true;
  }
  return false;
}
