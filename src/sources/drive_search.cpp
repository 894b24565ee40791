#include "sources/drive_search.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/drive_list.h"
#include "common/layout.h"
#include "common/state.h"
#include "common/text.h"
#include "console/keyboard.h"
#include "console/line_pieces.h"
#include "console/notice.h"
#include "console/screen.h"
#include "filelist/entry_list.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "sources/drive_words.h"
#include "sources/shown_list.h"
#include "titles/catalogue.h"

namespace {

constexpr int PROGRESS_LINE_SIZE = 128;
constexpr int16_t PROGRESS_HEADING_COL = 14;
constexpr int16_t PROGRESS_HEADING_ROW = 3;
constexpr int16_t PROGRESS_LINE_ROW = 7;
constexpr int16_t PROGRESS_BAR_ROW = 9;
// The box of the progress window: its rows and first column, the blanks
// inside it and the double-column pieces of its top and bottom lines.
constexpr int16_t PROGRESS_BOX_TOP_ROW = 5;
constexpr int16_t PROGRESS_BOX_BOTTOM_ROW = 11;
constexpr int16_t PROGRESS_BOX_COL = 19;
constexpr int16_t PROGRESS_BOX_INSIDE = 40;
constexpr int PROGRESS_BOX_PIECES = PROGRESS_BOX_INSIDE / 2;

// The current drive and directory as a full path ("B:\LOGO", "B:\").
void current_place(char* out) {
  char directory[LINE_SIZE] = "";
  if (dos_get_current_directory(DOS_CURRENT_DRIVE, directory) != 0) directory[0] = '\0';
  out[0] = drive_letter(dos_get_current_drive());
  out[1] = ':';
  out[2] = '\\';
  out[3] = '\0';
  append_text(out, PATH_SIZE, directory);
}

// Selects drive; false when it cannot be selected (the current drive stays).
bool select_drive(int drive) {
  dos_select_drive(drive);
  return dos_get_current_drive() == drive;
}

enum class WalkPass { count, collect };

// Both passes: every drive of drive_list walked from its root, each drive's
// own directory and then the drive current at the start put back. The
// result is the count, or the slot after the last stored.
int16_t walk_drives(WalkPass pass) {
  int start_drive = dos_get_current_drive();
  char start_place[PATH_SIZE];
  current_place(start_place);

  int16_t total = 0;
  int16_t drives = drive_list_length();
  for (int16_t i = 0; i < drives; ++i) {
    draw_search_progress(PROGRESS_STEP);
    // A drive that cannot be selected has no tree to walk; walking the
    // current one in its place would list another drive's files.
    if (!select_drive(g_state.drive_list[i])) continue;
    char drive_place[PATH_SIZE];
    current_place(drive_place);
    if (dos_change_directory("\\") == 0) {
      total = pass == WalkPass::collect ? collect_tree(LOGO_FILE_PATTERN, total) : count_tree(LOGO_FILE_PATTERN, total);
    }
    dos_change_directory(drive_place);
  }
  if (pass == WalkPass::collect) store_entry_path(total, NEW_FILE_TEXT);

  dos_select_drive(start_drive);
  dos_change_directory(start_place);
  return total;
}

// Subdirectories to walk: attribute exactly "directory", and not "." or "..".
bool is_walked_directory(const DosFindRecord& record) {
  return record.attribute == dos_attr::directory && record.name[0] != '.';
}

void show_bad_specification(int16_t current_index, int16_t page_last_slot, int16_t last_index,
                            const char* highlighted_path) {
  const NoticeLine lines[] = {
      {23, 0, SJ("【ドライブの指定に誤りがあります】"), LineEnd::none},
      any_key_line(2, LineEnd::none),
  };
  show_notice({.clears_screen = true, .beep = NoticeBeep::after_frame, .blanks_title_row = false, .lines = lines});
  redraw_list_under_prompt(current_index, page_last_slot, last_index, highlighted_path);
}

void show_nothing_found() {
  char letters[DRIVE_LETTERS_SIZE];
  drive_list_letters(letters, sizeof letters, " ");
  char message[LINE_SIZE];
  copy_text(message, SJ("【"));
  append_text(message, letters);
  append_text(message, SJ("ドライブには、ピコタファイルはありません】"));
  int16_t column = static_cast<int16_t>(19 - drive_list_length());
  // 20 drives and more would start left of the screen.
  if (column < 0) column = 0;
  const NoticeLine lines[] = {
      {column, 0, message, LineEnd::none},
      any_key_line(2, LineEnd::none),
  };
  show_notice({.clears_screen = true, .beep = NoticeBeep::none, .blanks_title_row = true, .lines = lines});
}

// Cells of the bar for n drives: two per drive, as many as the box holds.
int16_t progress_cells(int16_t drives) {
  int16_t cells = static_cast<int16_t>(2 * drives);
  return cells < PROGRESS_MAX_CELLS ? cells : PROGRESS_MAX_CELLS;
}

void draw_progress_box() {
  for (int16_t row = PROGRESS_BOX_TOP_ROW; row <= PROGRESS_BOX_BOTTOM_ROW; ++row) {
    move_cursor(PROGRESS_BOX_COL, row);
    const bool top = row == PROGRESS_BOX_TOP_ROW;
    if (top || row == PROGRESS_BOX_BOTTOM_ROW) {
      con_write(top ? BOX_TOP_LEFT : BOX_BOTTOM_LEFT);
      for (int i = 0; i < PROGRESS_BOX_PIECES; ++i) con_write(BOX_HORIZONTAL);
      con_puts(top ? BOX_TOP_RIGHT : BOX_BOTTOM_RIGHT);
    } else {
      con_write(BOX_SIDE);
      print_spaces(PROGRESS_BOX_INSIDE);
      con_puts(BOX_SIDE);
    }
  }
}

}  // namespace

int16_t list_drives(const char* saved, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index,
                    const char* highlighted_path) {
  if (highlighted_path == nullptr) highlighted_path = "";
  int8_t kept[DRIVE_SLOTS + 1];
  keep_drive_list(DRIVE_LIST_TO_BUFFER, kept);

  for (;;) {
    g_state.drive_list[0] = DRIVE_END;
    char highest = highest_drive_letter();
    clear_prompt_line();

    char line[DRIVE_LINE_SIZE];
    bool line_fits = true;
    if (saved != nullptr) {
      line_fits = saved_letters_to_line(saved, line) == 0;
      // Saved letters are tried once: after an error the user is asked.
      saved = nullptr;
    } else {
      move_cursor(9, PROMPT_ROW);
      con_write(SJ("指定ドライブ中の全ディレクトリのピコタファイルを表示します。"));
      move_cursor(9, PROMPT_ANSWER_ROW);
      con_write("(A-");
      con_putc(highest);
      con_write(SJ(")を指定して下さい。（中止はﾘﾀｰﾝ） ﾄﾞﾗｲﾌﾞ= "));
      show_cursor();
      kbd_read_line(line, DRIVE_LINE_SIZE);
      clear_screen();
      hide_cursor();
    }

    normalize_blanks(line);
    if (line_fits && line[std::strspn(line, " ")] == '\0') {
      keep_drive_list(DRIVE_LIST_FROM_BUFFER, kept);
      redraw_list(*page_last_slot, *last_index);
      return *current_index;
    }

    int16_t word_end = cut_drive_words(line);
    int16_t error_flag = 1;
    int16_t count = line_fits ? count_drive_entries(word_end, &error_flag) : 0;
    if (error_flag != 0) {
      show_bad_specification(*current_index, *page_last_slot, *last_index, highlighted_path);
      continue;
    }
    if (count == 0) {
      show_nothing_found();
      keep_drive_list(DRIVE_LIST_FROM_BUFFER, kept);
      redraw_list(*page_last_slot, *last_index);
      return *current_index;
    }

    g_state.source_mode = SOURCE_SPECIFIED_DRIVES;
    make_room_for_list(count, last_index);
    collect_drive_entries(word_end, &error_flag);
    finish_entry_list(last_index);
    con_flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(SEARCH_PAUSE_MS));
    install_list(current_index, page_last_slot, *last_index);
    return 0;
  }
}

int16_t count_drive_entries(int16_t word_end, int16_t* error_flag) {
  parse_drive_spec(word_end, highest_drive_letter(), error_flag);
  draw_search_progress(PROGRESS_WINDOW);
  if (*error_flag != 0) return 0;
  return walk_drives(WalkPass::count);
}

void collect_drive_entries(int16_t word_end, int16_t* error_flag) {
  parse_drive_spec(word_end, highest_drive_letter(), error_flag);
  walk_drives(WalkPass::collect);
}

int16_t count_tree(const char* pattern, int16_t count) {
  DosFindRecord file;
  for (int r = dos_find_first(pattern, FILE_SEARCH_MASK, &file); r == 0; r = dos_find_next(&file)) {
    if (is_listable_name(file.name) && list_has_room(count)) ++count;
  }
  DosFindRecord directory;
  for (int r = dos_find_first("*", DIRECTORY_SEARCH_MASK, &directory); r == 0; r = dos_find_next(&directory)) {
    // A directory that cannot be entered is skipped, never walked from here.
    if (is_walked_directory(directory) && dos_change_directory(directory.name) == 0) {
      count = count_tree(pattern, count);
    }
  }
  dos_change_directory("..");
  return count;
}

int16_t collect_tree(const char* pattern, int16_t next_index) {
  char directory[PATH_SIZE];
  current_place(directory);
  // Only the root's own backslash goes; the trail byte 0x5C of a last
  // directory such as 表 stays part of its name.
  if (ends_with_char(directory, '\\')) directory[std::strlen(directory) - 1] = '\0';

  DosFindRecord file;
  for (int r = dos_find_first(pattern, FILE_SEARCH_MASK, &file); r == 0; r = dos_find_next(&file)) {
    if (!is_listable_name(file.name) || !file_slot_free(next_index)) continue;
    char path[PATH_SIZE];
    copy_text(path, directory);
    append_text(path, "\\");
    append_text(path, file.name);
    store_entry_path(next_index, path);
    ++next_index;
  }
  DosFindRecord subdirectory;
  for (int r = dos_find_first("*", DIRECTORY_SEARCH_MASK, &subdirectory); r == 0; r = dos_find_next(&subdirectory)) {
    if (is_walked_directory(subdirectory) && dos_change_directory(subdirectory.name) == 0) {
      next_index = collect_tree(pattern, next_index);
    }
  }
  dos_change_directory("..");
  return next_index;
}

void draw_search_progress(int16_t flag) {
  int16_t drives = drive_list_length();
  int16_t cells = progress_cells(drives);
  if (flag == PROGRESS_WINDOW) {
    char letters[DRIVE_LETTERS_SIZE];
    drive_list_letters(letters, sizeof letters, " ");
    char line[PROGRESS_LINE_SIZE];
    copy_text(line, SJ("ドライブ "));
    append_text(line, letters);
    append_text(line, SJ("を探索中"));

    move_cursor(PROGRESS_HEADING_COL, PROGRESS_HEADING_ROW);
    con_puts(SJ("指定されたドライブからピコタファイルを探しています。"));
    set_color(COLOR_CYAN);
    draw_progress_box();
    set_color(COLOR_WHITE);
    move_cursor(centred_col(line), PROGRESS_LINE_ROW);
    con_puts(line);
    // Each cell takes two columns: the bar is centred.
    g_state.progress_col = static_cast<int16_t>(SCREEN_COLS / 2 - cells);
    move_cursor(g_state.progress_col, PROGRESS_BAR_ROW);
    for (int16_t i = 0; i < cells; ++i) con_write(SJ("□"));
    g_state.progress_count = 0;
  } else {
    // Two steps per drive fill the bar; with more drives than the box can
    // show, the steps share its cells.
    int16_t steps = static_cast<int16_t>(2 * drives);
    int black = steps > 0 ? (g_state.progress_count + 1) * cells / steps : 0;
    if (black > cells) black = cells;
    move_cursor(g_state.progress_col, PROGRESS_BAR_ROW);
    for (int i = 0; i < black; ++i) con_write(SJ("■"));
    ++g_state.progress_count;
  }
  con_flush();
}
