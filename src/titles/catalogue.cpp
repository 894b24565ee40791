// Reading TITLE.DAT into the name and comment arrays, and the lookup of an
// entry's comment by its file name without extension.
#include "titles/catalogue.h"

#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "control/main_driver.h"
#include "control/state.h"
#include "control/text.h"
#include "filelist/entry_list.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/sjis.h"

namespace {

// title_last is an int16, so a catalogue holds at most this many lines.
constexpr int MAX_TITLE_LINES = 32767;

bool is_blank_line(const char* line) { return line[0] == '\n' && line[1] == '\0'; }

// Offset of the blank that ends the name, or of the text's end when the name
// runs to the end. A double-byte character is passed over whole; a lead byte
// that is the line's last byte is taken as one byte of the name.
size_t name_end(const char* line) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(line);
  size_t pos = 0;
  while (text[pos] != '\0' && text[pos] != ' ') {
    pos += (is_lead_byte(text[pos]) && text[pos + 1] != '\0') ? 2 : 1;
  }
  return pos;
}

void report_missing_separator(int line_number, const char* line, bool first) {
  beep();
  if (first) {
    set_color(COLOR_YELLOW);
    con_puts(SJ("次の行はファイル名とコメント文の区切りがありません。\n"));
    set_color(COLOR_WHITE);
  }
  con_printf(SJ("%3d 行目 ＝ %s\n"), line_number, line);
}

// Whether a catalogue name, cut at its last "." unless that is its first
// byte, equals key, which holds no ".". Compared in place: the lookup runs
// over the whole catalogue at every cursor move, so it copies nothing.
bool title_name_matches(const char* name, const char* key) {
  size_t at = 0;
  while (key[at] != '\0' && name[at] == key[at]) ++at;
  if (key[at] != '\0') return false;
  // The key ends here: so must the name, or have its last dot here.
  if (name[at] == '\0') return true;
  return name[at] == '.' && at > 0 && std::strchr(name + at + 1, '.') == nullptr;
}

}  // namespace

int16_t count_title_lines(const char* path) {
  DosFile* file = dos_open(path, "r");
  if (file == nullptr) return -1;
  char line[LINE_SIZE];
  int count = 0;
  while (count < MAX_TITLE_LINES && dos_read_line(line, LINE_SIZE, file) != nullptr) ++count;
  dos_close(file);
  return static_cast<int16_t>(count - 1);
}

void allocate_title_arrays(int16_t n) {
  int elements = n < 0 ? 1 : n + 1;
  g_state.title_names = static_cast<char**>(std::calloc(elements, sizeof(char*)));
  check_allocated(g_state.title_names);
  g_state.title_comments = static_cast<char**>(std::calloc(elements, sizeof(char*)));
  check_allocated(g_state.title_comments);
}

void load_titles(const char* path) {
  DosFile* file = dos_open(path, "r");
  if (file == nullptr) return;

  char line[LINE_SIZE];
  int line_number = 0;
  bool reported = false;
  // Lines past the counted ones (the file grew since the count) have no slot.
  while (line_number <= g_state.title_last && dos_read_line(line, LINE_SIZE, file) != nullptr) {
    if (is_blank_line(line)) {
      ++line_number;
      continue;
    }
    cut_line_feed(line);
    normalize_blanks(line);

    size_t end = name_end(line);
    const char* comment = "";
    if (line[end] == '\0') {
      report_missing_separator(line_number + 1, line, !reported);
      reported = true;
    } else {
      line[end] = '\0';
      comment = line + end + 1;
      while (*comment == ' ') ++comment;
    }
    upcase_name(line);
    g_state.title_names[line_number] = heap_copy(line);

    char kept[COMMENT_LIMIT + 1];
    copy_text(kept, comment);
    g_state.title_comments[line_number] = heap_copy(kept);
    ++line_number;
  }
  dos_close(file);
  if (reported) fatal_exit();
}

const char* find_comment(const char* path) {
  char key_text[LINE_SIZE];
  copy_text(key_text, path);
  cut_line_feed(key_text);

  // The key is the file-name part, ended at its first dot. The separator is
  // found character by character: a trail byte 0x5C (表, ソ) is no backslash.
  // A dot is never a trail byte.
  char* key = key_text + (file_name_part(key_text) - key_text);
  if (char* dot = std::strchr(key, '.'); dot != nullptr) *dot = '\0';

  if (g_state.title_last < 0 || g_state.title_names == nullptr) return nullptr;
  for (int i = 0; i <= g_state.title_last; ++i) {
    const char* name = g_state.title_names[i];
    if (name != nullptr && title_name_matches(name, key)) return g_state.title_comments[i];
  }
  return nullptr;
}
