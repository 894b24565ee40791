// The small operations that every part of the selector calls.
#include "common/helpers.h"

#include <cstdlib>
#include <cstring>

#include "common/console_codes.h"
#include "common/state.h"
#include "common/text.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"

int16_t change_to_path(const char* path) {
  char work[PATH_SIZE];
  size_t len = copy_text(work, path);
  if (len == 0) return -1;

  int drive = ascii_upper(work[0]) - 0x41;
  if (drive >= 0 && drive < 26) dos_select_drive(drive);

  if (ends_with_char(work, '\\')) work[--len] = '\0';
  if (len == 2 && work[1] == ':') append_text(work, "\\");

  // The drive stays in the text: when it could not be selected the change
  // fails, rather than changing the directory of whatever drive is current.
  return dos_change_directory(work) == 0 ? 0 : -1;
}

void check_allocated(const void* p) {
  if (p != nullptr) return;
  con_puts(SJ("プログラム実行に必要なデータ格納用メモリの確保が出来ません。"));
  fatal_exit();
}

char* heap_copy(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  // (The fresh memory is not handed over: the compiler would take it as read.)
  if (copy == nullptr) check_allocated(nullptr);
  std::memcpy(copy, text, size);
  return copy;
}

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
