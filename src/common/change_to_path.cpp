// The change to a drive and directory named in one path.
#include "common/change_to_path.h"

#include "common/state.h"
#include "common/text.h"
#include "platform/dos/dos.h"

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
