// The rows above the grid: the title row (row 0), the target-drive line
// (row 1), the location line (row 2) and the comment line (row 3).
#include "console/info_lines.h"

#include <cstring>
#include <iterator>

#include "common/drive_list.h"
#include "common/layout.h"
#include "common/state.h"
#include "common/text.h"
#include "console/screen.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"

namespace {

constexpr int16_t TEXT_COL = 2;
constexpr int16_t MODE_TAG_COL = 71;
// Row 1 is blanked up to the widest page number, which stays whole.
constexpr int16_t DRIVES_ROW_BLANKS = PAGE_NUMBER_WIDEST_COL;

struct TitleRow {
  int16_t start_col;  // where the stars begin, so that the row is centred
  const char* text;   // the title between the stars, Shift-JIS
};

// The title row of each source mode, indexed by source_mode; a mode outside
// the table takes the start directory's row.
const TitleRow& title_row(int16_t mode) {
  static const TitleRow rows[] = {
      {13, SJ("ピコタファイル選択（カレントディレクトリ）  ")},
      {15, SJ("ピコタファイル選択（指定ディレクトリ）  ")},
      {17, SJ("ピコタファイル選択（指定ドライブ）  ")},
  };
  static_assert(std::size(rows) == SOURCE_MODE_COUNT);
  return mode >= 0 && mode < SOURCE_MODE_COUNT ? rows[mode] : rows[SOURCE_START_DIRECTORY];
}

// Copies path into a line buffer without its closing line feed (null path: empty).
void copy_entry_path(char (&work)[LINE_SIZE], const char* path) {
  copy_text(work, path);
  cut_line_feed(work);
}

// "[ 対象ドライブ = A C ]" for the drives of drive_list.
void build_target_drive_line(char (&line)[LINE_SIZE]) {
  char letters[DRIVE_LETTERS_SIZE];
  drive_list_letters(letters, sizeof letters, " ");
  copy_text(line, SJ("[ 対象ドライブ = "));
  append_text(line, letters);
  append_text(line, "]");
}

}  // namespace

void draw_title_bar(int16_t last) {
  clear_screen();
  set_color(COLOR_MAGENTA);
  const TitleRow& title = title_row(g_state.source_mode);
  move_cursor(title.start_col, TITLE_ROW);
  con_write(SJ("☆☆  "));
  set_color(COLOR_WHITE);
  con_write(title.text);
  set_color(COLOR_MAGENTA);
  con_puts(SJ("☆☆"));
  set_color(COLOR_WHITE);
  move_cursor(MODE_TAG_COL, TITLE_ROW);
  con_puts(g_state.edit_mode == EDIT_MODE ? SJ("【編集】") : SJ("【読込】"));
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

void draw_entry_info(int16_t index, const char* path, const char* comment) {
  set_color(mode_color());
  move_cursor(0, COMMENT_ROW);
  print_spaces(ROW_BLANKS);
  if (is_new_file_entry(index)) {
    move_cursor(0, LOCATION_ROW);
    print_spaces(ROW_BLANKS);
    move_cursor(TEXT_COL, COMMENT_ROW);
    con_puts(SJ("新しくファイルを作成します。"));
  } else if (comment != nullptr) {
    move_cursor(TEXT_COL, COMMENT_ROW);
    print_comment(comment);
  }
  draw_location_line(index, path);
}

namespace {

// The new-file entry shows the list directory, where the new file goes.
void draw_new_file_location() {
  move_cursor(0, DRIVES_ROW);
  print_spaces(DRIVES_ROW_BLANKS);
  set_color(COLOR_WHITE);
  move_cursor(TEXT_COL, LOCATION_ROW);
  con_puts(g_state.list_dir);
  g_state.location_width = static_cast<int16_t>(std::strlen(g_state.list_dir) + TEXT_COL);
  set_color(COLOR_WHITE);
}

// The directory part of path into dir: lowered, backslashes only, with its
// closing separator and the drive letter raised. Returns its length.
size_t location_directory(const char* path, char (&dir)[LINE_SIZE]) {
  copy_entry_path(dir, path);
  slashes_to_backslashes(dir);
  lower_ascii_letters(dir);
  // The separator is found character by character: a trail byte 0x5C (ソ, 表)
  // is no backslash.
  auto dir_len = static_cast<size_t>(file_name_part(dir) - dir);
  dir[dir_len] = '\0';
  dir[0] = ascii_upper(dir[0]);
  return dir_len;
}

// The drive of the entry shown, which a rooted typed directory takes.
void remember_drive_spec(char letter) {
  g_state.drive_spec[0] = letter;
  g_state.drive_spec[1] = ':';
  g_state.drive_spec[2] = '\0';
}

// Blanks the location line from where the last directory text ended (from
// the text column after a change of mode) and leaves the cursor there.
void blank_location_line() {
  if (g_state.shown_mode != g_state.source_mode) {
    g_state.shown_mode = g_state.source_mode;
    g_state.location_width = TEXT_COL;
  }
  set_color(COLOR_WHITE);
  move_cursor(g_state.location_width, LOCATION_ROW);
  print_spaces(static_cast<int16_t>(ROW_BLANKS - g_state.location_width));
  move_cursor(TEXT_COL, LOCATION_ROW);
}

void draw_start_directory_location(const char* path) {
  con_write(g_state.start_dir);
  g_state.location_width = static_cast<int16_t>(std::strlen(g_state.start_dir) + TEXT_COL);
  print_file_name(path);
}

void draw_chosen_directory_location(const char* path, size_t dir_len) {
  con_write(g_state.list_dir);
  g_state.location_width = static_cast<int16_t>(dir_len + TEXT_COL);
  set_color(mode_color());
  print_file_name(path);
}

// The drive, the directory on it and the name; the target drives on row 1.
void draw_drives_location(const char* path, const char* dir, size_t dir_len) {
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
  char drive_line[LINE_SIZE];
  build_target_drive_line(drive_line);
  set_color(COLOR_WHITE);
  move_cursor(TEXT_COL, DRIVES_ROW);
  con_puts(drive_line);
}

}  // namespace

void draw_location_line(int16_t index, const char* path) {
  if (is_new_file_entry(index)) {
    draw_new_file_location();
    return;
  }
  char dir[LINE_SIZE];
  size_t dir_len = location_directory(path, dir);
  remember_drive_spec(dir[0]);
  blank_location_line();
  switch (g_state.source_mode) {
    case SOURCE_START_DIRECTORY:
      draw_start_directory_location(path);
      break;
    case SOURCE_SPECIFIED_DIRECTORY:
      draw_chosen_directory_location(path, dir_len);
      break;
    case SOURCE_SPECIFIED_DRIVES:
      draw_drives_location(path, dir, dir_len);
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
  lower_ascii_letters(name);
  set_color(mode_color());
  con_printf("%s", name);
}
