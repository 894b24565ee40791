// The prompt for the name of a new file: asks on the prompt line, completes
// the answer with the extension "lg" and the list directory, and asks again
// while the answer is refused. An empty answer cancels.
#include "control/new_file.h"

#include <cstring>

#include "common/layout.h"
#include "common/state.h"
#include "common/text.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "titles/catalogue.h"

namespace {

enum NameCheck : int16_t { NAME_GOOD = 0, NAME_WRONG_EXTENSION = 1, NAME_TOO_LONG = 2 };

constexpr size_t FILE_PART_LIMIT = 11;  // eight bytes, the dot and the extension "lg"
constexpr int16_t PROMPT_COL = 2;
constexpr int16_t MESSAGE_COL = 46;
// A refused name is told on the comment line.
constexpr int16_t MESSAGE_ROW = COMMENT_ROW;
constexpr int16_t MESSAGE_WIDTH = 33;
// The answer, with room for the ".lg" that completing it may add.
constexpr size_t NAME_SIZE = LINE_SIZE + 3;

// Copies text without its blanks at the front and at the end.
void copy_trimmed(char* name, const char* text) {
  while (*text == ' ') ++text;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;
  std::memcpy(name, text, len);
  name[len] = '\0';
}

// The file part: what follows the last colon or backslash. A trail byte of a
// double-byte character that happens to be 0x5C is no backslash.
const char* file_part(const char* name) {
  const char* part = name;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  while (*p != '\0') {
    if (sjis_is_lead(*p) && p[1] != '\0') {
      p += 2;
      continue;
    }
    if (*p == ':' || *p == '\\') part = reinterpret_cast<const char*>(p + 1);
    ++p;
  }
  return part;
}

// Completes the extension of name in place and checks it; the first "." of
// the whole answer begins the extension.
NameCheck complete_name(char* name) {
  NameCheck check = NAME_GOOD;
  char* dot = std::strchr(name, '.');
  if (dot == nullptr) {
    append_text(name, NAME_SIZE, ".lg");
  } else if (dot[1] == '\0') {
    append_text(name, NAME_SIZE, "lg");
  } else {
    for (char* p = dot + 1; *p != '\0'; ++p) *p = ascii_lower(*p);
    if (std::strcmp(dot + 1, "lg") != 0) check = NAME_WRONG_EXTENSION;
  }
  slashes_to_backslashes(name);
  if (std::strlen(file_part(name)) > FILE_PART_LIMIT) check = NAME_TOO_LONG;
  // The whole path must fit the caller's buffer; a longer one is refused
  // like a long name rather than cut into a different file.
  if (check == NAME_GOOD && std::strlen(g_state.list_dir) + std::strlen(name) > LINE_SIZE - 1) check = NAME_TOO_LONG;
  return check;
}

void show_refusal(const char* message) {
  set_color(COLOR_YELLOW);
  move_cursor(MESSAGE_COL, MESSAGE_ROW);
  con_write(message);
  beep();
}

}  // namespace

void ask_new_file_name(char* result) {
  char answer[LINE_SIZE];
  char name[NAME_SIZE];
  NameCheck check = NAME_GOOD;
  do {
    clear_prompt_line();
    set_color(COLOR_WHITE);
    move_cursor(PROMPT_COL, PROMPT_ROW);
    con_write(SJ("新規ファイル名を入力して下さい。(中止はﾘﾀｰﾝ) => "));
    show_cursor();
    kbd_read_line(answer, sizeof answer);
    hide_cursor();
    move_cursor(MESSAGE_COL, MESSAGE_ROW);
    print_spaces(MESSAGE_WIDTH);

    normalize_blanks(answer);
    copy_trimmed(name, answer);
    if (name[0] == '\0') {
      result[0] = '\0';
      return;
    }
    check = complete_name(name);
    if (check == NAME_WRONG_EXTENSION) show_refusal(SJ("＜拡張子はlgを使用して下さい＞"));
    if (check == NAME_TOO_LONG) show_refusal(SJ("＜ファイル名が長過ぎます＞"));
  } while (check != NAME_GOOD);

  copy_text(result, LINE_SIZE, g_state.list_dir);
  append_text(result, LINE_SIZE, name);
}
