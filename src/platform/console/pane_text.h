// Host text for the side pane as terminal cells: each character in the
// terminal's code set with the columns it takes, and everything that could
// act on the terminal (controls, format characters, bytes that are no
// UTF-8) as a visible form of plain ASCII instead.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/console/pane_view.h"

struct PaneCell {
  std::string text = " ";  // bytes in the terminal's code set; empty on the right half of a wide character
  uint8_t width = 1;       // 1 or 2, 0 on the right half
  PaneTone tone = PaneTone::plain;
  bool exact = true;       // every terminal agrees on its width: the cursor stands right after it
  bool ambiguous = false;  // two columns for a character some terminals draw in one
  bool operator==(const PaneCell&) const = default;
};

class PaneText {
 public:
  // codeset as nl_langinfo(CODESET) names it; ambiguous_wide: characters of
  // East Asian ambiguous width get two columns (a terminal in a Chinese,
  // Japanese or Korean locale may draw them so), else one, as wcwidth says.
  PaneText(const std::string& codeset, bool ambiguous_wide);
  ~PaneText();
  PaneText(const PaneText&) = delete;
  PaneText& operator=(const PaneText&) = delete;

  // Appends the cells of utf8 in tone (visible forms in PaneTone::visible).
  // expand_tabs: a tab is blanks up to the next stop of 8, counted from the
  // first of *cells; otherwise it is shown as ^I.
  void append(std::string_view utf8, PaneTone tone, bool expand_tabs, std::vector<PaneCell>* cells);

  // The text of a window title: the same characters in the terminal's code
  // set, at most max_cols columns of them. False, and nothing in *out, when
  // utf8 holds anything the pane would show as a visible form (a control, a
  // format character, a byte that is no UTF-8): such a name is no title.
  bool title_text(std::string_view utf8, int max_cols, std::string* out);

 private:
  struct Glyph {
    std::string text;
    int width = 1;  // 0: joins the character before it
    bool exact = true;
    bool ambiguous = false;
    bool visible = false;   // text is the visible form of something that is no printable character
    bool stand_in = false;  // text is a '?' for each column of a character the code set lacks
  };
  const Glyph& glyph(char32_t cp, std::string_view utf8);
  Glyph make_glyph(char32_t cp, std::string_view utf8);

  bool utf8_;
  bool euc_;
  bool ambiguous_wide_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  std::unordered_map<char32_t, Glyph> cache_;
};

// The columns cells take.
int cells_width(const std::vector<PaneCell>& cells);
