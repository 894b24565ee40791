// Reading TITLE.DAT into the name and comment arrays (the lookup of an
// entry's comment is in common/title_lookup).
#include "titles/catalogue.h"

#include <cstdlib>
#include <cstring>

#include "common/checked_memory.h"
#include "common/fatal_stop.h"
#include "common/state.h"
#include "common/text.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/closing_notes.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_catalogue_text.h"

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
    pos += (sjis_is_lead(text[pos]) && text[pos + 1] != '\0') ? 2 : 1;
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

// The catalogue is never freed: its texts are packed one after another into
// blocks, each text in its length plus one byte, instead of an allocation
// each (a catalogue of 10,000 lines made 20,000 of them). Each block begins
// with a pointer to the one before, so that all stay reachable from here.
char* g_text_block = nullptr;
char* g_text_free = nullptr;
size_t g_text_room = 0;

char* catalogue_copy(const char* text, size_t length) {
  constexpr size_t block_size = 65536;
  constexpr size_t link_size = sizeof(char*);
  const size_t size = length + 1;
  if (size > g_text_room) {
    const size_t block = size + link_size > block_size ? size + link_size : block_size;
    char* fresh = static_cast<char*>(std::malloc(block));
    // (The fresh memory is not handed over: the compiler would take it as read.)
    if (fresh == nullptr) check_allocated(nullptr);
    // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): check_allocated does not return for null
    std::memcpy(fresh, &g_text_block, link_size);
    g_text_block = fresh;
    g_text_free = fresh + link_size;
    g_text_room = block - link_size;
  }
  char* copy = g_text_free;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  g_text_free += size;
  g_text_room -= size;
  return copy;
}

}  // namespace

void free_titles() {
  while (g_text_block != nullptr) {
    char* before = nullptr;
    std::memcpy(&before, g_text_block, sizeof before);
    std::free(g_text_block);
    g_text_block = before;
  }
  g_text_free = nullptr;
  g_text_room = 0;
  std::free(g_state.title_names);
  std::free(g_state.title_comments);
  g_state.title_names = nullptr;
  g_state.title_comments = nullptr;
}

int16_t count_title_lines(const char* path) {
  CatalogueText* file = catalogue_open(path);
  if (file == nullptr) return -1;
  int count = 0;
  while (count < MAX_TITLE_LINES && catalogue_skip_line(LINE_SIZE, file)) ++count;
  // The lines past the last slot are never read; the user is told how many.
  int32_t left_out = 0;
  while (count == MAX_TITLE_LINES && catalogue_skip_line(LINE_SIZE, file)) ++left_out;
  if (left_out > 0) note_catalogue_cut(path, MAX_TITLE_LINES, left_out);
  catalogue_close(file);
  return static_cast<int16_t>(count - 1);
}

void allocate_title_arrays(int16_t n) {
  free_titles();
  int elements = n < 0 ? 1 : n + 1;
  g_state.title_names = static_cast<char**>(std::calloc(elements, sizeof(char*)));
  check_allocated(g_state.title_names);
  g_state.title_comments = static_cast<char**>(std::calloc(elements, sizeof(char*)));
  check_allocated(g_state.title_comments);
}

void load_titles(const char* path) {
  CatalogueText* file = catalogue_open(path);
  if (file == nullptr) return;

  char line[LINE_SIZE];
  int line_number = 0;
  bool reported = false;
  // Lines past the counted ones (the file grew since the count) have no slot.
  while (line_number <= g_state.title_last && catalogue_read_line(line, LINE_SIZE, file) != nullptr) {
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
      note_catalogue_line_without_separator(path, line_number + 1);
      reported = true;
    } else {
      line[end] = '\0';
      comment = line + end + 1;
      while (*comment == ' ') ++comment;
    }
    upcase_name(line);
    g_state.title_names[line_number] = catalogue_copy(line, end);

    // The comment as the information line keeps it, and after its end the
    // rest of the line, for the side pane (comment_rest).
    char kept[COMMENT_LIMIT + 1];
    const size_t kept_length = copy_text(kept, comment);
    char both[LINE_SIZE + 1];
    std::memcpy(both, kept, kept_length + 1);
    const size_t rest_length = copy_text(both + kept_length + 1, sizeof both - kept_length - 1, comment + kept_length);
    g_state.title_comments[line_number] = catalogue_copy(both, kept_length + 1 + rest_length);
    ++line_number;
  }
  catalogue_close(file);
  if (reported) fatal_exit();
}
