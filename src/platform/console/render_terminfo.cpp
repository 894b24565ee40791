// Kept apart: <term.h> defines a macro for every capability's long name.
#include "platform/console/render_terminal.h"

#include <term.h>
#include <unistd.h>

namespace {

std::string* g_tputs_target = nullptr;

int append_byte(int byte) {
  g_tputs_target->push_back(static_cast<char>(byte));
  return byte;
}

// What tputs sends for a string: padding ($<5>) turned into the delay the
// terminal needs, never into text.
std::string padded(const char* text) {
  if (text == nullptr) return {};
  std::string out;
  g_tputs_target = &out;
  tputs(text, 1, append_byte);
  g_tputs_target = nullptr;
  return out;
}

// The capability as terminfo holds it: a format for tiparm.
std::string format_of(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// A string capability ready to send.
std::string capability(const char* name) {
  const std::string format = format_of(name);
  return format.empty() ? format : padded(format.c_str());
}

std::string expand(const std::string& format, int a) { return padded(tiparm(format.c_str(), a)); }

std::string expand(const std::string& format, int a, int b) { return padded(tiparm(format.c_str(), a, b)); }

}  // namespace

int terminfo_sequences(TerminalSequences* out) {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) return 0;
  const std::string cup = format_of("cup");
  if (cup.empty()) return -1;
  TerminalSequences seq;
  seq.clear = capability("clear");
  seq.reset = capability("sgr0");
  seq.reverse = capability("rev");
  seq.hide_cursor = capability("civis");
  seq.show_cursor = capability("cnorm");
  seq.bel = capability("bel");
  seq.to_column_zero = capability("cr");
  seq.clear_to_end = capability("el");
  seq.enter_screen = capability("smcup");
  seq.leave_screen = capability("rmcup");
  seq.mouse_key = capability("kmous");
  seq.xterm_like = tigetflag(const_cast<char*>("XT")) > 0;
  if (seq.bel.empty()) seq.bel.assign(1, '\a');
  seq.move = [cup](int row, int col) { return expand(cup, row, col); };
  const std::string setaf = format_of("setaf");
  const std::string setab = format_of("setab");
  const int colors = tigetnum(const_cast<char*>("colors"));
  if (!setaf.empty() && !setab.empty() && colors >= 8) {
    seq.colors = colors;
    seq.foreground = [setaf](int color) { return expand(setaf, color); };
    seq.background = [setab](int color) { return expand(setab, color); };
  }
  *out = std::move(seq);
  return 1;
}
