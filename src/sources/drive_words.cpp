/*
 * Turns a line of drive words into drive numbers in g_state.drive_list. cut_drive_words leaves
 * pointers into the caller's line in drive_tokens, so that line must stay unchanged until
 * parse_drive_spec has read them. The parser checks each word and adds its drives through
 * add_drive, which keeps the list free of duplicates and ended by DRIVE_END.
 */
#include "sources/drive_words.h"

#include <cstring>

#include "common/drive_list.h"
#include "common/state.h"
#include "common/text.h"
#include "platform/dos/dos.h"

namespace {

// The buffer strip_colons_upper writes into.
constexpr int STRIPPED_SIZE = 80;

// One-byte words with one blank between them are the most a line can hold.
static_assert(DRIVE_TOKEN_SLOTS >= 1 + (DRIVE_LINE_SIZE - 1 + 1) / 2);

bool is_good(char letter, char highest_letter) { return !drive_letter_bad(letter, highest_letter); }

}  // namespace

int16_t saved_letters_to_line(const char* saved, char* line) {
  size_t length = std::strlen(saved);
  line[0] = '\0';
  // 64 letters take 128 bytes and the NUL; 65 would need 131, one more than the line holds.
  if (2 * length > static_cast<size_t>(DRIVE_LINE_SIZE - 1)) return -1;
  for (size_t i = 0; i < length; ++i) {
    line[2 * i] = saved[i];
    line[2 * i + 1] = ' ';
  }
  line[2 * length] = '\0';
  return 0;
}

int16_t cut_drive_words(char* line) {
  size_t length = std::strlen(line);
  while (length > 0 && line[length - 1] == ' ') line[--length] = '\0';

  int16_t slot = 1;
  char* p = line;
  while (*p != '\0' && slot < DRIVE_TOKEN_SLOTS) {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    g_state.drive_tokens[slot++] = p;
    while (*p != '\0' && *p != ' ') ++p;
    // Steps past the NUL just written; the outer loop would otherwise take it for the end of the
    // line.
    if (*p == ' ') *p++ = '\0';
  }
  return slot;
}

char highest_drive_letter() {
  int drives = dos_select_drive(dos_get_current_drive());
  return drive_letter(drives - 1);
}

void parse_drive_spec(int16_t word_end, char highest_letter, int16_t* error_flag) {
  if (word_end > DRIVE_TOKEN_SLOTS) word_end = DRIVE_TOKEN_SLOTS;
  // The flag is raised before each word is checked, so every early return reports a bad word.
  // Drives added by the words before it stay in the list.
  for (int16_t slot = 1; slot < word_end; ++slot) {
    const char* word = g_state.drive_tokens[slot];
    *error_flag = 1;
    // strip_colons_upper checks no size, so this limit is what keeps the word inside s.
    if (std::strlen(word) > static_cast<size_t>(DRIVE_WORD_LIMIT)) return;

    char s[STRIPPED_SIZE];
    strip_colons_upper(word, s);
    size_t length = std::strlen(s);
    if (length > static_cast<size_t>(DRIVE_WORD_CORE_LIMIT)) return;
    if (length == 3 && s[1] != '-') return;

    // A word of colons alone has length 0 and passes without adding a drive.
    switch (length) {
      case 0:
        break;
      case 1:
        if (!is_good(s[0], highest_letter)) return;
        add_drive(s[0]);
        break;
      case 2:
        // "-C" gives A to C, and "C-" gives C to the highest letter. "--" is refused because the
        // second dash is no drive letter.
        if (s[0] == '-') {
          if (!is_good(s[1], highest_letter)) return;
          add_drive_range('A', s[1]);
        } else if (s[1] == '-') {
          if (!is_good(s[0], highest_letter)) return;
          add_drive_range(s[0], highest_letter);
        } else {
          return;
        }
        break;
      default:
        if (!is_good(s[0], highest_letter) || !is_good(s[2], highest_letter)) return;
        add_drive_range(s[0], s[2]);
        break;
    }
  }
  *error_flag = 0;
}

void strip_colons_upper(const char* word, char* out) {
  char* q = out;
  for (const char* p = word; *p != '\0'; ++p) {
    if (*p != ':') *q++ = ascii_upper(*p);
  }
  *q = '\0';
}

bool drive_letter_bad(char letter, char highest_letter) {
  auto signed_letter = static_cast<int8_t>(letter);
  return signed_letter > static_cast<int8_t>(highest_letter) || signed_letter < static_cast<int8_t>(FIRST_DRIVE_LETTER);
}

void add_drive(char letter) {
  int drive = drive_index(letter);
  // Only drive numbers 0 to 25 fit the list; the parser never passes others.
  if (drive < 0 || drive >= DRIVE_SLOTS) return;
  int16_t count = drive_list_length();
  // The first mention fixes the place: "D A D" gives 3, 0.
  for (int16_t i = 0; i < count; ++i) {
    if (g_state.drive_list[i] == drive) return;
  }
  // 26 drives hold every number: the loop above has returned.
  g_state.drive_list[count] = static_cast<int8_t>(drive);
  g_state.drive_list[count + 1] = DRIVE_END;
}

void add_drive_range(char first, char last) {
  int step = first <= last ? 1 : -1;
  // The test follows the add, so last is included and equal ends add one drive; "C-A" gives 2, 1,
  // 0.
  for (int letter = first;; letter += step) {
    add_drive(static_cast<char>(letter));
    if (letter == last) break;
  }
}

void keep_drive_list(int16_t direction, int8_t* buffer) {
  bool to_buffer = direction != DRIVE_LIST_FROM_BUFFER;
  const int8_t* from = to_buffer ? g_state.drive_list : buffer;
  int8_t* to = to_buffer ? buffer : g_state.drive_list;
  int i = 0;
  // A negative entry ends the source list; a full one stops at 26, and the mark then goes into
  // to[26].
  while (i < DRIVE_SLOTS && from[i] >= 0) {
    to[i] = from[i];
    ++i;
  }
  to[i] = DRIVE_END;
}
