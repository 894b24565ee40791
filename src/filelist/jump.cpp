#include "filelist/jump.h"

#include <cstring>

#include "common/state.h"
#include "common/text.h"
#include "filelist/grid.h"
#include "platform/dos/dos.h"

namespace {

// The symbols of DOS names that a jump takes, besides letters and digits.
constexpr char NAME_SYMBOLS[] = "_-$~!#%&'()@^{}";

bool is_half_width_kana(unsigned char byte) { return byte >= 0xA1 && byte <= 0xDF; }

bool is_trail_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

bool is_ascii_alnum(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Whether name, up to its first dot and at most width bytes, begins with
// text; a double-byte character of text matches only itself.
bool name_begins_with(const char* name, const char* text, size_t width) {
  size_t i = 0;
  while (text[i] != '\0') {
    if (i >= width || name[i] == '\0' || name[i] == '.') return false;
    if (sjis_is_lead(static_cast<unsigned char>(text[i]))) {
      if (name[i] != text[i] || name[i + 1] != text[i + 1]) return false;
      i += 2;
      if (i > width) return false;
    } else {
      if (ascii_lower(name[i]) != ascii_lower(text[i])) return false;
      ++i;
    }
  }
  return true;
}

// The room for a host name's start: the jump text is never longer.
constexpr size_t HOST_NAME_START_SIZE = 32;
static_assert(HOST_NAME_START_SIZE > JUMP_TEXT_SIZE);

// Whether the host name behind an aliased entry begins with text. Only a
// name with "~" can be an alias, so the others cost no look-up.
bool host_name_begins_with(const char* name, const char* path, const char* text) {
  if (path == nullptr || std::strchr(name, '~') == nullptr) return false;
  char host_name[HOST_NAME_START_SIZE];
  if (!dos_alias_host_name(path, host_name, sizeof host_name)) return false;
  return name_begins_with(host_name, text, sizeof host_name - 1);
}

bool is_marker_entry(const char* name) {
  return name == nullptr || std::strcmp(name, NEW_FILE_TEXT) == 0 || std::strcmp(name, BLANK_ENTRY_TEXT) == 0;
}

// A second press of the character that makes the whole jump text.
bool repeats_jump_text(const char* text, const char* typed) {
  if (std::strlen(text) != std::strlen(typed)) return false;
  if (sjis_is_lead(static_cast<unsigned char>(typed[0]))) return std::strcmp(text, typed) == 0;
  return typed[1] == '\0' && ascii_lower(text[0]) == ascii_lower(typed[0]);
}

}  // namespace

int16_t is_jump_character(const char* sjis) {
  const auto first = static_cast<unsigned char>(sjis[0]);
  if (first == '\0') return 0;
  if (sjis_is_lead(first)) {
    const auto second = static_cast<unsigned char>(sjis[1]);
    return is_trail_byte(second) && sjis[2] == '\0' ? 1 : 0;
  }
  if (sjis[1] != '\0') return 0;
  if (is_ascii_alnum(first) || is_half_width_kana(first)) return 1;
  return first < 0x80 && std::strchr(NAME_SYMBOLS, first) != nullptr ? 1 : 0;
}

void forget_jump(JumpText* jump) { jump->text[0] = '\0'; }

int16_t jump_target(JumpText* jump, const char* typed, uint32_t typed_ms, const char* const* names, int16_t last_index,
                    int16_t current_index, const char* const* paths) {
  if (typed_ms - jump->typed_ms > JUMP_RESTART_MS) forget_jump(jump);
  jump->typed_ms = typed_ms;
  int first = current_index;
  if (repeats_jump_text(jump->text, typed)) {
    first = current_index + 1;
  } else {
    // A text longer than a cell matches no entry; it stays as it was.
    if (std::strlen(jump->text) + std::strlen(typed) > JUMP_TEXT_SIZE - 1) return NO_JUMP;
    append_text(jump->text, typed);
  }
  const int count = last_index + 1;
  for (int step = 0; step < count; ++step) {
    const int index = (first + step) % count;
    if (is_marker_entry(names[index])) continue;
    if (name_begins_with(names[index], jump->text, CELL_WIDTH) ||
        host_name_begins_with(names[index], paths != nullptr ? paths[index] : nullptr, jump->text))
      return static_cast<int16_t>(index);
  }
  return NO_JUMP;
}
