#include "platform/console/mouse_mode.h"

#include <cstring>

#include "platform/console/terminal_type.h"

namespace {

// Terminal types that speak xterm's mouse protocol, whether or not the
// terminfo entry in use says so.
constexpr const char* XTERM_LIKE[] = {
    "xterm", "tmux",    "rxvt", "vte",    "gnome", "konsole", "alacritty", "kitty",
    "foot",  "wezterm", "st",   "mintty", "putty", "iterm",   "iTerm2",
};

// GNU screen holds a lone Esc back until the next key while its window
// reports the mouse, so that Esc would not leave. STY is screen's own, and a
// screen started in a tmux pane inherits TMUX, so STY decides first; tmux
// uses the "screen" types too, but says who it is in TMUX.
bool inside_gnu_screen(const MouseEnvironment& environment) {
  if (is_set(environment.sty)) return true;
  if (is_set(environment.tmux)) return false;
  return environment.term != nullptr && names_terminal_type(environment.term, "screen");
}

}  // namespace

bool mouse_reports_wanted(const MouseEnvironment& environment) {
  if (environment.pikosel_mouse != nullptr && std::strcmp(environment.pikosel_mouse, "0") == 0) return false;
  if (environment.pikosel_mouse != nullptr && std::strcmp(environment.pikosel_mouse, "1") == 0) return true;
  if (inside_gnu_screen(environment)) return false;
  if (environment.has_kmous) return true;
  if (environment.term == nullptr) return false;
  if (names_terminal_type(environment.term, "screen")) return true;  // tmux's
  for (const char* name : XTERM_LIKE) {
    if (names_terminal_type(environment.term, name)) return true;
  }
  return false;
}
