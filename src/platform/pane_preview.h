// The first bytes of a file as the side pane shows them: lines of UTF-8
// text, detected as UTF-8 or Shift-JIS, or the word that it is empty or no
// text at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class PreviewKind { text, empty, not_text };

struct FilePreview {
  PreviewKind kind = PreviewKind::empty;
  const char* codeset = "";        // "UTF-8", "Shift-JIS" or "ASCII" for text
  std::vector<std::string> lines;  // UTF-8 (bytes that are none stay as they are); CR LF ends a line like LF
};

// The most lines taken: more than any pane is high.
inline constexpr size_t PREVIEW_MAX_LINES = 100;

// bytes: the file's first bytes; whole: they are all of it (a character cut
// at the end of a part is then no fault of the file's).
FilePreview preview_file(std::string_view bytes, bool whole);
