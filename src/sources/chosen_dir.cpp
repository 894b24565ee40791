#include "sources/chosen_dir.h"

#include <cstring>

#include "common/change_to_path.h"
#include "common/drive_list.h"
#include "common/layout.h"
#include "common/state.h"
#include "common/text.h"
#include "console/keyboard.h"
#include "console/notice.h"
#include "console/screen.h"
#include "filelist/entry_list.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "sources/current_dir.h"
#include "sources/shown_list.h"
#include "titles/catalogue.h"

namespace {

// What DOS reports as the current directory of a drive: 64 bytes and the NUL.
constexpr int DRIVE_DIRECTORY_SIZE = 128;
// Room to join a drive directory and a typed text before the length test.
constexpr int JOIN_SIZE = 2 * DIRECTORY_LINE_SIZE;

bool is_drive_letter(char c) { return ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z'; }

// The current directory of the drive of letter (any case) into out; false
// when the letter names no drive. A path on such a drive cannot be made
// current: change_to_path would leave the current drive selected and change
// its directory under the other letter.
bool read_drive_directory(char letter, char* out) {
  out[0] = '\0';
  if (!is_drive_letter(letter)) return false;
  return dos_get_current_directory(drive_number(ascii_upper(letter)), out) == 0;
}

// The candidate of the drive of letter: its letter, a colon, then the parts.
void join_on_drive(char* join, char letter, const char* first, const char* second) {
  join[0] = letter;
  join[1] = ':';
  join[2] = '\0';
  append_text(join, JOIN_SIZE, first);
  append_text(join, JOIN_SIZE, second);
}

// Room for a candidate path or a typed text in brackets.
constexpr int BRACKETED_SIZE = JOIN_SIZE + 8;

// The line "【path】" at row 0, centred as far as the row allows.
NoticeLine bracketed_line(const char* text, char (&bracketed)[BRACKETED_SIZE]) {
  int column = 74 - static_cast<int>(std::strlen(text));
  if (column < 0) column = 0;
  copy_text(bracketed, SJ("【"));
  append_text(bracketed, text);
  append_text(bracketed, SJ("】"));
  return {static_cast<int16_t>(column / 2), 0, bracketed, LineEnd::none};
}

// The reason on row 2, by the code of check_directory_syntax.
NoticeLine syntax_reason_line(int16_t code) {
  switch (code) {
    case SYNTAX_NAME_TOO_LONG:
      return {13, 2, SJ("長過ぎるディレクトリ名があります。半角８文字以内です。"), LineEnd::line_feed};
    case SYNTAX_EXTENSION_TOO_LONG:
      return {17, 2, SJ("長過ぎる拡張子があります。半角３文字以内です。"), LineEnd::line_feed};
    default:
      return {11, 2, SJ("ディレクトリ指定の文字数が多過ぎます。半角64文字以内です。"), LineEnd::line_feed};
  }
}

// After a refusal: the previous list as it was, and its highlight.
int16_t redraw_previous_list(const int16_t* current_index, const int16_t* page_last_slot, const int16_t* last_index) {
  redraw_list(*page_last_slot, *last_index);
  return *current_index;
}

// Drawn over the screen that the prompt cleared.
void show_syntax_error(const char* text, int16_t code) {
  char bracketed[BRACKETED_SIZE];
  const NoticeLine lines[] = {
      bracketed_line(text, bracketed),
      syntax_reason_line(code),
      any_key_line(3, LineEnd::none),
  };
  show_notice({.clears_screen = false, .beep = NoticeBeep::after_frame, .blanks_title_row = false, .lines = lines});
}

void show_relative_path_screen() {
  const NoticeLine lines[] = {
      {17, 1, SJ("「指定ドライブ」では、相対パスは指定出来ません。"), LineEnd::none},
      any_key_line(3, LineEnd::line_feed),
  };
  show_notice({.clears_screen = true, .beep = NoticeBeep::after_clear, .blanks_title_row = false, .lines = lines});
}

// The screens that refuse a candidate path: back in list_dir (the result is
// not tested), the path in brackets and the reason under it.
void show_path_refusal(const char* candidate, NoticeBeep sound, const NoticeLine& reason) {
  change_to_path(g_state.list_dir);
  char bracketed[BRACKETED_SIZE];
  const NoticeLine lines[] = {
      bracketed_line(candidate, bracketed),
      reason,
      any_key_line(3, LineEnd::line_feed),
  };
  show_notice({.clears_screen = true, .beep = sound, .blanks_title_row = false, .lines = lines});
}

void show_bad_path_screen(const char* candidate) {
  show_path_refusal(candidate, NoticeBeep::first, {26, 2, SJ("パスの指定に誤りがあります。"), LineEnd::line_feed});
}

void show_no_files_screen(const char* candidate) {
  show_path_refusal(candidate, NoticeBeep::none, {26, 2, SJ("ピコタファイルはありません。"), LineEnd::none});
}

// The prompt, until a good text is typed (returns it, inside typed) or the
// answer is blank (returns null).
char* prompt_for_directory(char* typed, const int16_t* current_index, const int16_t* page_last_slot,
                           const int16_t* last_index, const char* highlighted_path) {
  for (;;) {
    move_cursor(10, PROMPT_ROW);
    con_write(SJ("指定ディレクトリのピコタファイルを表示します。（中止はﾘﾀｰﾝ）"));
    move_cursor(10, PROMPT_ANSWER_ROW);
    con_write(SJ("ﾃﾞｨﾚｸﾄﾘ= "));
    show_cursor();
    kbd_read_line(typed, DIRECTORY_LINE_SIZE);
    clear_screen();
    hide_cursor();
    normalize_blanks(typed);

    slashes_to_backslashes(typed);
    size_t length = std::strlen(typed);
    while (length > 0 && typed[length - 1] == ' ') typed[--length] = '\0';
    size_t start = std::strspn(typed, " ");
    if (typed[start] == '\0') return nullptr;
    // At the front of the line, the cut of an over-long text stays inside it.
    std::memmove(typed, typed + start, length - start + 1);
    char* text = typed;

    int16_t code = check_directory_syntax(text);
    if (code == SYNTAX_GOOD) return text;
    show_syntax_error(text, code);
    redraw_list_under_prompt(*current_index, *page_last_slot, *last_index, highlighted_path);
  }
}

// A list directory takes the candidate and a closing backslash.
bool fits_list_directory(const char* candidate) {
  size_t length = std::strlen(candidate);
  bool closed = ends_with_char(candidate, '\\');
  return length + (closed ? 0 : 1) <= static_cast<size_t>(PATH_SIZE - 1);
}

// Double-byte characters are stepped over: a trail byte such as the 41h of
// ア is no capital A.
void lower_after_drive(char* path) {
  path[0] = ascii_upper(path[0]);
  if (path[0] != '\0') lower_ascii_letters(path + 1);
}

}  // namespace

int16_t build_candidate_path(const char* text, char* candidate) {
  char join[JOIN_SIZE];
  char drive_directory[DRIVE_DIRECTORY_SIZE];
  bool readable = true;
  size_t text_length = std::strlen(text);

  if (text[0] == '\\') {
    if (g_state.source_mode == SOURCE_SPECIFIED_DRIVES) {
      copy_text(join, JOIN_SIZE, g_state.drive_spec);
      append_text(join, JOIN_SIZE, text);
    } else {
      join_on_drive(join, g_state.list_dir[0], text, "");
    }
    readable = read_drive_directory(join[0], drive_directory);
  } else if (text_length == 2 && text[1] == ':') {
    char letter = ascii_upper(text[0]);
    readable = read_drive_directory(letter, drive_directory);
    join_on_drive(join, letter, "\\", drive_directory);
  } else if (text_length > 2 && text[1] == ':') {
    copy_text(join, JOIN_SIZE, text);
    readable = read_drive_directory(text[0], drive_directory);
  } else {
    if (g_state.source_mode == SOURCE_SPECIFIED_DRIVES) {
      copy_text(candidate, DIRECTORY_LINE_SIZE, text);
      return CANDIDATE_RELATIVE;
    }
    char letter = g_state.list_dir[0];
    readable = read_drive_directory(letter, drive_directory);
    join_on_drive(join, letter, "\\", drive_directory);
    if (drive_directory[0] != '\0') append_text(join, JOIN_SIZE, "\\");
    append_text(join, JOIN_SIZE, text);
  }

  // Without a drive in front there is nothing to show but the text.
  if (join[0] == '\0') copy_text(join, JOIN_SIZE, text);
  size_t length = copy_text(candidate, DIRECTORY_LINE_SIZE, join);
  if (!readable || std::strlen(join) > length) return CANDIDATE_UNUSABLE;
  return CANDIDATE_GOOD;
}

int16_t list_directory(const char* saved, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index,
                       const char* highlighted_path) {
  if (highlighted_path == nullptr) highlighted_path = "";
  clear_prompt_line();

  char typed[DIRECTORY_LINE_SIZE];
  const char* text = saved;
  if (text == nullptr) {
    text = prompt_for_directory(typed, current_index, page_last_slot, last_index, highlighted_path);
    if (text == nullptr) return redraw_previous_list(current_index, page_last_slot, last_index);
  }

  char candidate[DIRECTORY_LINE_SIZE];
  int16_t built = build_candidate_path(text, candidate);
  if (built == CANDIDATE_RELATIVE) {
    show_relative_path_screen();
    return redraw_previous_list(current_index, page_last_slot, last_index);
  }
  if (built == CANDIDATE_GOOD) collapse_parent_refs(candidate);
  if (built != CANDIDATE_GOOD || !fits_list_directory(candidate) || change_to_path(candidate) < 0) {
    show_bad_path_screen(candidate);
    return redraw_previous_list(current_index, page_last_slot, last_index);
  }

  if (!ends_with_char(candidate, '\\')) append_text(candidate, "\\");
  int16_t count = count_entries(candidate);
  if (g_state.edit_mode == LOAD_MODE && count == 0) {
    show_no_files_screen(candidate);
    return redraw_previous_list(current_index, page_last_slot, last_index);
  }

  g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
  make_room_for_list(count, last_index);
  collect_entries(candidate);
  finish_entry_list(last_index);
  lower_after_drive(candidate);
  copy_text(g_state.list_dir, candidate);
  install_list(current_index, page_last_slot, *last_index);
  return 0;
}

int16_t check_directory_syntax(char* text) {
  if (std::strlen(text) > static_cast<size_t>(DIRECTORY_TEXT_LIMIT)) {
    std::memcpy(text + DIRECTORY_TEXT_LIMIT, "...", 4);
    return SYNTAX_TEXT_TOO_LONG;
  }
  const char* p = text;
  if (p[0] != '\0' && p[1] == ':') p += 2;
  char separator = '\\';
  for (;;) {
    int count = 0;
    // Counted in bytes, a double-byte character stepped over whole.
    while (*p != '\0' && *p != '\\' && *p != '.') {
      const int width = sjis_is_lead(static_cast<unsigned char>(*p)) && p[1] != '\0' ? 2 : 1;
      count += width;
      p += width;
    }
    if (separator == '\\' && count > DIRECTORY_NAME_LIMIT) return SYNTAX_NAME_TOO_LONG;
    if (separator == '.' && count > DIRECTORY_EXTENSION_LIMIT) return SYNTAX_EXTENSION_TOO_LONG;
    if (*p == '\0') return SYNTAX_GOOD;
    separator = *p++;
  }
}

void collapse_parent_refs(char* path) {
  char work[DIRECTORY_LINE_SIZE];
  copy_text(work, path);
  size_t i = 0;
  while (work[i] != '\0') {
    if (work[i] != '\\') {
      i += sjis_is_lead(static_cast<unsigned char>(work[i])) && work[i + 1] != '\0' ? 2 : 1;
      continue;
    }
    char* next = find_backslash(work + i + 1);
    if (next == nullptr) break;
    if (next[1] == '.' && next[2] == '.') {
      char* rest = next + 3;
      std::memmove(work + i, rest, std::strlen(rest) + 1);
      i = 0;
    } else {
      i = static_cast<size_t>(next - work);
    }
  }
  if (std::strlen(work) == 2 && work[1] == ':') append_text(work, "\\");
  copy_text(path, DIRECTORY_LINE_SIZE, work);
}
