// The characters of screen cells as the host terminal's code set writes
// them.
#pragma once

#include <iconv.h>

#include <string>
#include <unordered_map>

#include "platform/console/screen_model.h"

// What the host is sent for the character of one cell: text, written
// repeat times at consecutive columns (a two-column line piece is two box
// characters), whether it is plain ASCII, whose width every terminal
// agrees on, and whether it is a two-column character that terminals may
// draw one column wide (East Asian ambiguous width: ☆, ○, Greek).
struct HostGlyph {
  std::string text;
  int repeat = 1;
  bool ascii = true;
  bool ambiguous = false;
};

class HostText {
 public:
  // codeset as nl_langinfo(CODESET) names it.
  explicit HostText(const std::string& codeset);
  ~HostText();
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;

  // Never holds a control byte; a character the code set lacks becomes
  // one '?' for each column of the cell.
  const HostGlyph& glyph(const ScreenCell& cell);

 private:
  HostGlyph make_glyph(const ScreenCell& cell);
  bool to_host(const std::string& utf8, std::string* out);

  bool utf8_ = true;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  std::unordered_map<std::string, HostGlyph> cache_;
};
