// The hand-over file TEMP.$$$: read at start-up for the source of the first
// list, written at the end with the source record and, after RETURN, the
// startup procedure that loads or edits the picked file.
#include "control/hand_over.h"

#include <cstring>

#include "common/drive_list.h"
#include "common/state.h"
#include "common/text.h"
#include "console/notice.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"

namespace {

// A source mode below every real one: the record is damaged.
constexpr int16_t DAMAGED = -1;

// Reads one line of at most LINE_SIZE - 1 bytes into line; the rest of a
// longer line is dropped, so that the next read starts on the next line.
// A line that the file does not hold reads as the empty line.
void read_record_line(DosFile* file, char* line) {
  if (dos_read_line(line, LINE_SIZE, file) == nullptr) {
    line[0] = '\0';
    return;
  }
  size_t len = std::strlen(line);
  if (len < static_cast<size_t>(LINE_SIZE - 1) || line[len - 1] == '\n') return;
  char rest[LINE_SIZE];
  while (dos_read_line(rest, LINE_SIZE, file) != nullptr) {
    size_t rest_len = std::strlen(rest);
    if (rest_len > 0 && rest[rest_len - 1] == '\n') break;
  }
}

// The source mode that line 1 gives: the one character after ";" as a
// decimal digit (anything else 0), DAMAGED past the last mode; the start
// directory without ";".
int16_t mode_from_first_line(const char* line) {
  if (line[0] != ';') return SOURCE_START_DIRECTORY;
  char digit = line[1];
  int16_t mode = (digit >= '0' && digit <= '9') ? static_cast<int16_t>(digit - '0') : 0;
  return mode >= SOURCE_MODE_COUNT ? DAMAGED : mode;
}

// Drawn on the screen that start-up cleared.
void show_damaged_file_notice() {
  const NoticeLine lines[] = {
      {22, 0, SJ("テンポラリ・ファイルに異常があります。"), LineEnd::line_feed},
      {21, 1, SJ("カレント・ディレクトリから読み込みます。"), LineEnd::line_feed},
      any_key_line(3, LineEnd::line_feed),
  };
  show_notice({.clears_screen = false, .beep = NoticeBeep::first, .blanks_title_row = false, .lines = lines});
  g_state.source_mode = SOURCE_START_DIRECTORY;
}

// The saved text of the source record: the list directory of source 1,
// the letters of the drives of source 2, nothing for source 0.
int write_saved_text(DosFile* file) {
  if (g_state.source_mode == SOURCE_SPECIFIED_DIRECTORY) return dos_printf(file, "%s", g_state.list_dir);
  if (g_state.source_mode != SOURCE_SPECIFIED_DRIVES) return 0;
  char letters[DRIVE_LETTERS_SIZE];
  drive_list_letters(letters, sizeof letters, "");
  return dos_printf(file, "%s", letters) < 0 ? -1 : 0;
}

int write_startup_procedure(DosFile* file, const char* verb, const char* picked_path) {
  if (dos_write(file, "to startup\n") < 0) return -1;
  if (dos_printf(file, "   %s %s\n", verb, picked_path) < 0) return -1;
  if (dos_printf(file, "   setfile %s\n", picked_path) < 0) return -1;
  return dos_write(file, "end\n");
}

}  // namespace

void read_hand_over_file(const char* hand_over_path, char* picked_path) {
  g_state.source_mode = SOURCE_START_DIRECTORY;
  picked_path[0] = '\0';
  DosFile* file = dos_open(hand_over_path, "r");
  if (file == nullptr) return;

  read_record_line(file, picked_path);
  g_state.source_mode = mode_from_first_line(picked_path);

  read_record_line(file, picked_path);
  if (picked_path[0] == ';') {
    cut_line_feed(picked_path);
    // The saved text moves to the front of the buffer, where the first list
    // source takes it.
    std::memmove(picked_path, picked_path + 1, std::strlen(picked_path));
    if (picked_path[0] == '\0') g_state.source_mode = SOURCE_START_DIRECTORY;
  } else {
    picked_path[0] = '\0';
    g_state.source_mode = DAMAGED;
  }
  dos_close(file);

  if (g_state.source_mode == DAMAGED) show_damaged_file_notice();
}

int16_t write_hand_over_file(const char* hand_over_path, int16_t with_startup, const char* verb,
                             const char* picked_path) {
  DosFile* file = dos_open(hand_over_path, "w");
  if (file == nullptr) return -1;

  bool written = dos_printf(file, ";%d\n", g_state.source_mode) >= 0 && dos_write(file, ";") >= 0 &&
                 write_saved_text(file) >= 0 && dos_write(file, "\n") >= 0 &&
                 (with_startup == WITHOUT_STARTUP || write_startup_procedure(file, verb, picked_path) >= 0);
  // The new file takes the old one's place only when closing it succeeds.
  bool closed = dos_close(file) == 0;
  return (written && closed) ? 0 : -1;
}
