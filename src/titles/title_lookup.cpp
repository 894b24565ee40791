#include "titles/title_lookup.h"

#include <cstring>

#include "common/state.h"
#include "common/text.h"

namespace {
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

// The catalogue stores the rest right after the kept comment's end.
const char* comment_rest(const char* comment) { return comment + std::strlen(comment) + 1; }
