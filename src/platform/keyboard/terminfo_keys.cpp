/*
 * Looks up a fixed table of terminfo capability names for the current terminal and hands each
 * usable escape sequence, with the key it stands for, to the decoder.
 */
#include "platform/keyboard/terminfo_keys.h"

// term.h defines macros by the hundred; it is kept to this file.
#include <curses.h>
#include <term.h>

void add_terminfo_sequences(KeyDecoder* decoder) {
  // A terminal description that is already loaded is used as it is.
  if (cur_term == nullptr) {
    int error = 0;
    // Given a place for the error, setupterm returns instead of printing a message and exiting;
    // the decoder then gains nothing here.
    if (setupterm(nullptr, 1, &error) != OK) return;
  }
  struct Capability {
    const char* name;
    HostKeyPress press;
  };
  const Capability capabilities[] = {
      {"kf1", {HostKey::function, 1, 0}},   {"kf2", {HostKey::function, 2, 0}}, {"kf3", {HostKey::function, 3, 0}},
      {"kf4", {HostKey::function, 4, 0}},   {"kf5", {HostKey::function, 5, 0}}, {"kf6", {HostKey::function, 6, 0}},
      {"kf7", {HostKey::function, 7, 0}},   {"kf8", {HostKey::function, 8, 0}}, {"kf9", {HostKey::function, 9, 0}},
      {"kf10", {HostKey::function, 10, 0}}, {"kcuu1", {HostKey::up, 0, 0}},     {"kcud1", {HostKey::down, 0, 0}},
      {"kcub1", {HostKey::left, 0, 0}},     {"kcuf1", {HostKey::right, 0, 0}},  {"knp", {HostKey::page_down, 0, 0}},
      {"kpp", {HostKey::page_up, 0, 0}},    {"khome", {HostKey::home, 0, 0}},   {"kend", {HostKey::end, 0, 0}},
      {"kich1", {HostKey::insert, 0, 0}},   {"kdch1", {HostKey::del, 0, 0}},
  };
  for (const Capability& capability : capabilities) {
    char* value = tigetstr(const_cast<char*>(capability.name));
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
    // capability; neither may be dereferenced.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    // Only escape sequences: a single control byte keeps its own meaning.
    if (value[0] == '\x1b' && value[1] != 0) decoder->add_sequence(value, capability.press);
  }
}
