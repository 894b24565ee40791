// The start directory, recorded once at start-up.
#include <cstring>

#include "common/drive_list.h"
#include "common/state.h"
#include "common/text.h"
#include "control/main_driver.h"
#include "platform/dos/dos.h"

void capture_start_directory() {
  int drive = dos_get_current_drive();
  g_state.start_drive[0] = ascii_upper(drive_letter(drive));
  g_state.start_drive[1] = ':';
  g_state.start_drive[2] = '\0';

  char dir[PATH_SIZE] = "";
  // A failed call counts as the root directory, so start_dir is still a usable path such as "A:\".
  if (dos_get_current_directory(DOS_CURRENT_DRIVE, dir) != 0) dir[0] = '\0';
  lower_ascii_letters(dir);

  copy_text(g_state.start_dir, g_state.start_drive);
  append_text(g_state.start_dir, "\\");
  append_text(g_state.start_dir, dir);
  // The closing backslash lets a file name follow directly, as in "A:\work\"; the root already
  // ends in one.
  if (dir[0] != '\0') append_text(g_state.start_dir, "\\");
}
