// The characters of screen cells as the host terminal's code set writes
// them.
#pragma once

#include <iconv.h>

#include <string>
#include <unordered_map>

#include "platform/console/screen_model.h"

// What the host is sent for the character of one cell: text, written
// repeat times at consecutive columns (a two-column line piece is two box
// characters), and whether it is plain ASCII, whose width every terminal
// agrees on.
struct HostGlyph {
  std::string text;
  int repeat = 1;
  bool ascii = true;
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

// The code set of the user's locale (LC_ALL / LC_CTYPE / LANG), read
// without changing the program's own locale.
std::string host_codeset();
