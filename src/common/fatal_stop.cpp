// The fatal stop: the screen and the function keys put right, then status 1.
#include "common/fatal_stop.h"

#include "common/console_codes.h"
#include "common/state.h"
#include "platform/console/console.h"
#include "platform/exit.h"
#include "platform/keyboard/keyboard.h"

// The same steps as the console's beep, function-key restore, keyboard
// flush, cursor and attribute reset, taken straight from the platform.
void fatal_exit() {
  con_putc(BELL);
  kbd_function_key_service(FN_KEYS_WRITE, g_state.saved_fn_keys);
  kbd_dos_flush();
  con_write(SHOW_CURSOR_CODE);
  con_write(RESET_ATTRIBUTES_CODE);
  dos_exit(1);
}
