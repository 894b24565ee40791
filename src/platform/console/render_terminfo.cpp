// Kept apart: <term.h> defines a macro for every capability's long name.
#include "platform/console/render_terminal.h"

#include <term.h>
#include <unistd.h>

namespace {

std::string capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

std::string expand(const std::string& format, int a) {
  const char* text = tiparm(format.c_str(), a);
  return text ? text : "";
}

std::string expand(const std::string& format, int a, int b) {
  const char* text = tiparm(format.c_str(), a, b);
  return text ? text : "";
}

}  // namespace

int terminfo_sequences(TerminalSequences* out) {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) return 0;
  const std::string cup = capability("cup");
  if (cup.empty()) return -1;
  TerminalSequences seq;
  seq.clear = capability("clear");
  seq.reset = capability("sgr0");
  seq.reverse = capability("rev");
  seq.hide_cursor = capability("civis");
  seq.show_cursor = capability("cnorm");
  seq.bel = capability("bel");
  seq.to_column_zero = capability("cr");
  seq.mouse_key = capability("kmous");
  if (seq.bel.empty()) seq.bel.assign(1, '\a');
  seq.move = [cup](int row, int col) { return expand(cup, row, col); };
  const std::string setaf = capability("setaf");
  const std::string setab = capability("setab");
  const int colors = tigetnum(const_cast<char*>("colors"));
  if (!setaf.empty() && !setab.empty() && colors >= 8) {
    seq.colors = colors;
    seq.foreground = [setaf](int color) { return expand(setaf, color); };
    seq.background = [setab](int color) { return expand(setab, color); };
  }
  *out = std::move(seq);
  return 1;
}
