/*
 * Counts the global drive list up to its first negative slot and spells that many drives as
 * letters.
 */
#include "common/drive_list.h"

#include "common/text.h"

int16_t drive_list_length() {
  int16_t n = 0;
  while (n < DRIVE_SLOTS && g_state.drive_list[n] >= 0) ++n;
  return n;
}

void drive_list_letters(char* out, size_t size, const char* after_each) {
  // With no room even for the terminator, out stays untouched.
  if (size == 0) return;
  out[0] = '\0';
  int16_t count = drive_list_length();
  for (int16_t i = 0; i < count; ++i) {
    const char letter[2] = {drive_letter(g_state.drive_list[i]), '\0'};
    append_text(out, size, letter);
    append_text(out, size, after_each);
  }
}
