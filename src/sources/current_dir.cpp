// The current-directory source lists the LOGO files of the start directory;
// its one-directory scan serves the specified-directory source as well.
#include "sources/current_dir.h"

#include <cstring>

#include "common/drive_list.h"
#include "common/state.h"
#include "common/text.h"
#include "console/notice.h"
#include "filelist/entry_list.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "sources/shown_list.h"

namespace {

constexpr uint8_t ORDINARY_FILES = 0;
// Room for a prefix of any caller's line buffer, a backslash and an 8.3 name
// or the new-file text, so that no path is ever cut.
constexpr size_t SCAN_PATH_SIZE = LINE_SIZE + 16;

// prefix + "*.lg"; false when the pattern does not fit, so that a cut
// pattern never matches other files.
bool build_pattern(const char* prefix, char (&pattern)[PATH_SIZE]) {
  if (std::strlen(prefix) + std::strlen("*.lg") > PATH_SIZE - 1) return false;
  copy_text(pattern, prefix);
  append_text(pattern, "*.lg");
  return true;
}

// The start directory becomes current: its drive, then its directory
// without the closing backslash (a root keeps its backslash).
void enter_start_directory() {
  char work[PATH_SIZE];
  size_t len = copy_text(work, g_state.start_dir);
  if (len == 0) return;
  dos_select_drive(drive_index(work[0]));
  work[--len] = '\0';
  if (len == 2 && work[1] == ':') append_text(work, "\\");
  dos_change_directory(work);
}

void show_no_files_screen() {
  const NoticeLine lines[] = {
      {13, 0, SJ("【カレント・ディレクトリにピコタファイルはありません】"), LineEnd::none},
      any_key_line(2, LineEnd::none),
  };
  show_notice({.clears_screen = true, .beep = NoticeBeep::none, .blanks_title_row = false, .lines = lines});
}

}  // namespace

int16_t list_current_directory(int16_t flag, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index) {
  enter_start_directory();
  int16_t count = count_entries("");

  if (g_state.edit_mode == LOAD_MODE && count == 0 && flag != LIST_AT_START_UP) {
    show_no_files_screen();
    redraw_list(*page_last_slot, *last_index);
    return *current_index;
  }

  g_state.source_mode = SOURCE_START_DIRECTORY;
  copy_text(g_state.list_dir, g_state.start_dir);
  make_room_for_list(count, last_index);
  collect_entries("");
  finish_entry_list(last_index);
  install_list(current_index, page_last_slot, *last_index);
  return 0;
}

int16_t count_entries(const char* prefix) {
  int16_t count = 0;
  char pattern[PATH_SIZE];
  if (!build_pattern(prefix, pattern)) return 0;
  DosFindRecord record;
  for (int rc = dos_find_first(pattern, ORDINARY_FILES, &record); rc == 0; rc = dos_find_next(&record)) {
    if (!is_listable_name(record.name)) continue;
    if (!list_has_room(count)) continue;
    ++count;
  }
  return count;
}

void collect_entries(const char* prefix) {
  int16_t slot = 0;
  char pattern[PATH_SIZE];
  if (build_pattern(prefix, pattern)) {
    DosFindRecord record;
    for (int rc = dos_find_first(pattern, ORDINARY_FILES, &record); rc == 0; rc = dos_find_next(&record)) {
      if (!is_listable_name(record.name)) continue;
      if (!file_slot_free(slot)) break;
      char path[SCAN_PATH_SIZE];
      copy_text(path, prefix);
      append_text(path, record.name);
      store_entry_path(slot++, path);
    }
  }
  char new_file_path[SCAN_PATH_SIZE];
  copy_text(new_file_path, prefix);
  append_text(new_file_path, "\\");
  append_text(new_file_path, NEW_FILE_TEXT);
  store_entry_path(slot, new_file_path);
}
