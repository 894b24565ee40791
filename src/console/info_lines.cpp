// The rows above the grid: the title row (row 0), the target-drive line
// (row 1), the location line (row 2) and the comment line (row 3).
#include "console/info_lines.h"

#include <cstring>

#include "common/state.h"
#include "common/text.h"
#include "common/title_lookup.h"
#include "console/screen.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"

namespace {

constexpr int16_t TITLE_ROW = 0;
constexpr int16_t DRIVES_ROW = 1;
constexpr int16_t LOCATION_ROW = 2;
constexpr int16_t COMMENT_ROW = 3;
constexpr int16_t TEXT_COL = 2;
constexpr int16_t MODE_TAG_COL = 71;
// Blanking a row stops at column 78, so that nothing scrolls.
constexpr int16_t ROW_BLANKS = 79;
// Row 1 is blanked up to the page number at column 70.
constexpr int16_t DRIVES_ROW_BLANKS = 70;

// Column where the title row's stars begin, by source_mode.
int16_t title_start_col(int16_t mode) {
  switch (mode) {
    case 1: return 15;
    case 2: return 17;
    default: return 13;
  }
}

// The title between the stars, by source_mode.
const char* title_text(int16_t mode) {
  switch (mode) {
    case 1: return SJ("ピコタファイル選択（指定ディレクトリ）  ");
    case 2: return SJ("ピコタファイル選択（指定ドライブ）  ");
    default: return SJ("ピコタファイル選択（カレントディレクトリ）  ");
  }
}

// Copies path into a line buffer without its closing line feed (null path: empty).
void copy_entry_path(char (&work)[LINE_SIZE], const char* path) {
  copy_text(work, path);
  cut_line_feed(work);
}

// Lowers the single-byte letters of text, passing over double-byte
// characters; with slashes_to_backslashes, a slash also becomes a backslash.
// (A slash is never a trail byte, so it can be replaced byte by byte.)
void lower_single_bytes(char* text, bool slashes_to_backslashes) {
  if (slashes_to_backslashes) {
    for (char* p = text; *p != '\0'; ++p) {
      if (*p == '/') *p = '\\';
    }
  }
  lower_ascii_letters(text);
}

// "[ 対象ドライブ = A C ]" for the drives of drive_list.
void build_target_drive_line(char (&line)[LINE_SIZE]) {
  copy_text(line, SJ("[ 対象ドライブ = "));
  for (int slot = 0; slot < DRIVE_SLOTS && g_state.drive_list[slot] != DRIVE_END; ++slot) {
    const char letter[3] = {static_cast<char>('A' + g_state.drive_list[slot]), ' ', '\0'};
    append_text(line, letter);
  }
  append_text(line, "]");
}

}  // namespace

void draw_title_bar(int16_t last) {
  clear_screen();
  set_color(COLOR_MAGENTA);
  move_cursor(title_start_col(g_state.source_mode), TITLE_ROW);
  con_write(SJ("☆☆  "));
  set_color(COLOR_WHITE);
  con_write(title_text(g_state.source_mode));
  set_color(COLOR_MAGENTA);
  con_puts(SJ("☆☆"));
  set_color(COLOR_WHITE);
  move_cursor(MODE_TAG_COL, TITLE_ROW);
  con_puts(g_state.edit_mode != 0 ? SJ("【編集】") : SJ("【読込】"));
  draw_page_number(last);
  draw_list_frame();
}

namespace {

// A comment is text from a file: its control bytes (never part of a
// Shift-JIS character) are dropped, so that no sequence in it can clear the
// screen, move the cursor or hide the key line.
void print_comment(const char* comment) {
  char shown[LINE_SIZE];
  size_t length = 0;
  for (const char* p = comment; *p != '\0' && length < sizeof shown - 1; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x20 && byte != 0x7F) shown[length++] = *p;
  }
  shown[length] = '\0';
  con_printf("%s", shown);
}

}  // namespace

void draw_entry_info(int16_t index, const char* path) {
  set_color(mode_color());
  move_cursor(0, COMMENT_ROW);
  print_spaces(ROW_BLANKS);
  if (is_new_file_entry(index)) {
    move_cursor(0, LOCATION_ROW);
    print_spaces(ROW_BLANKS);
    move_cursor(TEXT_COL, COMMENT_ROW);
    con_puts(SJ("新しくファイルを作成します。"));
  } else if (const char* comment = find_comment(path); comment != nullptr) {
    move_cursor(TEXT_COL, COMMENT_ROW);
    print_comment(comment);
  }
  draw_location_line(index, path);
}

void draw_location_line(int16_t index, const char* path) {
  if (is_new_file_entry(index)) {
    move_cursor(0, DRIVES_ROW);
    print_spaces(DRIVES_ROW_BLANKS);
    set_color(COLOR_WHITE);
    move_cursor(TEXT_COL, LOCATION_ROW);
    con_puts(g_state.list_dir);
    g_state.location_width = static_cast<int16_t>(std::strlen(g_state.list_dir) + TEXT_COL);
    set_color(COLOR_WHITE);
    return;
  }

  if (g_state.shown_mode != g_state.source_mode) {
    g_state.shown_mode = g_state.source_mode;
    g_state.location_width = TEXT_COL;
  }

  // The directory part of the path, lowered, with its closing separator.
  char dir[LINE_SIZE];
  copy_entry_path(dir, path);
  lower_single_bytes(dir, true);
  // The separator is found character by character: a trail byte 0x5C (ソ, 表)
  // is no backslash.
  size_t dir_len = static_cast<size_t>(file_name_part(dir) - dir);
  dir[dir_len] = '\0';

  char drive_line[LINE_SIZE];
  build_target_drive_line(drive_line);
  set_color(COLOR_WHITE);

  dir[0] = ascii_upper(dir[0]);
  g_state.drive_spec[0] = dir[0];
  g_state.drive_spec[1] = ':';
  g_state.drive_spec[2] = '\0';

  move_cursor(g_state.location_width, LOCATION_ROW);
  print_spaces(static_cast<int16_t>(ROW_BLANKS - g_state.location_width));
  move_cursor(TEXT_COL, LOCATION_ROW);

  switch (g_state.source_mode) {
    case 0:
      con_write(g_state.start_dir);
      g_state.location_width = static_cast<int16_t>(std::strlen(g_state.start_dir) + TEXT_COL);
      print_file_name(path);
      break;
    case 1:
      con_write(g_state.list_dir);
      g_state.location_width = static_cast<int16_t>(dir_len + TEXT_COL);
      set_color(mode_color());
      print_file_name(path);
      break;
    case 2:
      // Before the first list the path is empty: no drive to show, and the
      // next redraw blanks the line from its start.
      if (dir_len == 0) {
        g_state.location_width = TEXT_COL;
      } else {
        con_printf("%c:", dir[0]);
        g_state.location_width = 4;
        set_color(mode_color());
        if (dir_len > 2) con_write(dir + 2);
      }
      print_file_name(path);
      set_color(COLOR_WHITE);
      move_cursor(TEXT_COL, DRIVES_ROW);
      con_puts(drive_line);
      break;
    default:
      break;
  }
  set_color(COLOR_WHITE);
}

void print_file_name(const char* path) {
  char work[LINE_SIZE];
  copy_entry_path(work, path);
  char* name = work + (file_name_part(work) - work);
  lower_single_bytes(name, false);
  set_color(mode_color());
  con_printf("%s", name);
}
