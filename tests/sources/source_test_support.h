// Helpers shared by the tests of the list sources: a fresh selector state
// on the test console and keyboard, and the screen as a message left it.
#pragma once

#include <memory>
#include <string>

#include "common/state.h"
#include "filelist/entry_list.h"
#include "platform/codeset/sjis.h"
#include "platform/console/screen_model.h"
#include "platform/testing.h"

// Frees the list that a test built (every slot the arrays have).
inline void release_source_test() {
  if (g_state.entry_paths != nullptr) free_entries(MAX_LIST_ENTRIES);
}

// Global state as at start-up (no list yet), the test console, an empty
// keyboard.
inline void reset_source_test() {
  release_source_test();
  reset_global_state();
  test_platform::use_test_console();
  test_platform::reset_keyboard();
  allocate_entry_arrays(0);
}

inline std::string sjis(const char* utf8) {
  std::string out;
  utf8_to_sjis(utf8, &out);
  return out;
}

// The screen as it stood while the program waited for a key after writing
// marker (UTF-8): the output up to the first clear of the screen after it.
// Null when the marker was never written.
inline std::unique_ptr<ScreenModel> screen_after(const char* marker_utf8) {
  const std::string& log = test_platform::bytes();
  size_t at = log.find(sjis(marker_utf8));
  if (at == std::string::npos) return nullptr;
  size_t end = log.find("\x1b[2J", at);
  auto model = std::make_unique<ScreenModel>();
  model->feed(std::string_view(log).substr(0, end == std::string::npos ? log.size() : end));
  return model;
}

// The number of times text (UTF-8) was written.
inline int times_written(const char* utf8) {
  const std::string& log = test_platform::bytes();
  std::string needle = sjis(utf8);
  int n = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

inline std::string entry_path(int i) {
  const char* path = g_state.entry_paths[i];
  return path ? path : "(null)";
}
