#include "platform/console/window_title.h"

#include <cstring>

#include "platform/console/terminal_type.h"

namespace {

// Terminal types that set the title with OSC 2 and keep xterm's stack of
// titles. rxvt and the Linux console keep no stack; GNU screen takes OSC 2
// as its status line.
constexpr const char* TITLE_STACK_TYPES[] = {"xterm", "tmux",    "alacritty", "foot",
                                             "kitty", "wezterm", "contour",   "vte"};

}  // namespace

bool window_title_wanted(const TitleEnvironment& environment) {
  // A screen started in a tmux pane inherits TMUX: STY decides first.
  if (is_set(environment.sty)) return false;
  if (environment.term == nullptr) return false;
  // tmux's own "screen" types.
  if (names_terminal_type(environment.term, "screen")) return is_set(environment.tmux);
  if (environment.xterm_like) return true;
  for (const char* name : TITLE_STACK_TYPES) {
    if (names_terminal_type(environment.term, name)) return true;
  }
  return false;
}
