// TITLE.DAT as the catalogue loader reads it: counted, loaded (a line
// without separator ends the program with status 1), then looked up.
#include <cstring>
#include <string>

#include "common/state.h"
#include "fuzz_support.h"
#include "titles/catalogue.h"
#include "titles/title_lookup.h"

namespace {

const char* const CATALOGUE = "A:\\LOGO\\TITLE.DAT";

// A name whose file "NAME.LG" the lookup finds: no dot, colon or slash in
// it, and no backslash but as the second byte of a double-byte character
// (the lookup finds the separator character by character); it ends with a
// whole character.
bool plain_name(const std::string& name) {
  if (name.empty() || name.size() > 60) return false;
  if (name.find_first_of(".:/") != std::string::npos) return false;
  for (size_t at = 0; at < name.size(); ++at) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
      if (at + 1 >= name.size()) return false;
      ++at;
    } else if (byte == '\\') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset();
  fuzz_write_file("A/LOGO/TITLE.DAT", std::string_view(reinterpret_cast<const char*>(data), size));

  bool ended = false;
  try {
    g_state.title_last = count_title_lines(CATALOGUE);
    FUZZ_CHECK(g_state.title_last >= -1);
    allocate_title_arrays(g_state.title_last);
    load_titles(CATALOGUE);
  } catch (const FuzzExit& exit) {
    FUZZ_CHECK(exit.status == 1);
    ended = true;
  }

  for (int i = 0; i <= g_state.title_last; ++i) {
    const char* name = g_state.title_names[i];
    const char* comment = g_state.title_comments[i];
    FUZZ_CHECK((name == nullptr) == (comment == nullptr));
    if (comment != nullptr) FUZZ_CHECK(std::strlen(comment) <= static_cast<size_t>(COMMENT_LIMIT));
  }
  if (!ended) {
    // Every plain name of the catalogue (of the first 16 lines: each lookup
    // reads the whole catalogue) is found again by its file's path.
    for (int i = 0; i <= g_state.title_last && i < 16; ++i) {
      if (g_state.title_names[i] == nullptr) continue;
      // The catalogue names a file with or without its extension.
      std::string base = g_state.title_names[i];
      size_t dot = base.rfind('.');
      if (dot != std::string::npos && dot != 0) base.erase(dot);
      if (!plain_name(base)) continue;
      std::string path = "A:\\LOGO\\" + base + ".LG";
      FUZZ_CHECK(find_comment(path.c_str()) != nullptr);
    }
    // And any text is a key that is safe to look up.
    std::string key(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
    find_comment(key.c_str());
  }
  fuzz_free_titles();
  return 0;
}
