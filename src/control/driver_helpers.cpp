// The small operations of the driver that every part of the selector calls.
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "control/main_driver.h"
#include "control/state.h"
#include "control/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/sjis.h"

void capture_start_directory() {
  int drive = dos_get_current_drive();
  g_state.start_drive[0] = ascii_upper(static_cast<char>('A' + drive));
  g_state.start_drive[1] = ':';
  g_state.start_drive[2] = '\0';

  char dir[PATH_SIZE] = "";
  if (dos_get_current_directory(0, dir) != 0) dir[0] = '\0';
  lower_ascii_letters(dir);

  copy_text(g_state.start_dir, g_state.start_drive);
  append_text(g_state.start_dir, "\\");
  append_text(g_state.start_dir, dir);
  if (dir[0] != '\0') append_text(g_state.start_dir, "\\");
}

int16_t change_to_path(const char* path) {
  char work[PATH_SIZE];
  size_t len = copy_text(work, path);
  if (len == 0) return -1;

  int drive = ascii_upper(work[0]) - 0x41;
  if (drive >= 0 && drive < 26) dos_select_drive(drive);

  if (work[len - 1] == '\\') work[--len] = '\0';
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

void fatal_exit() {
  beep();
  restore_function_keys();
  flush_keyboard();
  show_cursor();
  reset_attributes();
  dos_exit(1);
}
