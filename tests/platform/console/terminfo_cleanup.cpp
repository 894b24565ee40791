// Kept apart: <term.h> defines a macro for every capability's long name.
#include <term.h>

// Frees the terminal that setupterm loaded last, so that tests loading
// several terminal types leave nothing behind.
void forget_loaded_terminal() {
  if (cur_term != nullptr) del_curterm(cur_term);
}
