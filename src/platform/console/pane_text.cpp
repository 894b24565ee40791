#include "platform/console/pane_text.h"

#include <cstdio>

#include "platform/codeset/host_codeset.h"
#include "platform/codeset/sjis.h"

namespace {

constexpr int TAB_STOP = 8;

// Characters of no width that change how text around them shows: the
// directional marks and overrides, joiners, separators, the byte-order
// mark, tags. A name or a file could hide or reorder its text with them.
bool is_format_character(char32_t cp) {
  return cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
         (cp >= 0xE0000 && cp <= 0xE007F);
}

// Hangul, kana, CJK ideographs and the full-width forms: two columns on
// every terminal since the first Unicode versions, unlike emoji and the
// symbols that changed width.
bool is_wide_everywhere(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF01 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Half-width katakana and the half-width forms: one column on every
// terminal, whatever it does with ambiguous characters.
bool is_half_width_form(char32_t cp) { return (cp >= 0xFF61 && cp <= 0xFFDC) || (cp >= 0xFFE8 && cp <= 0xFFEE); }

std::string code_point_form(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(cp));
  return text;
}

std::string byte_form(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "<%02X>", byte);
  return text;
}

// ^@ .. ^_ for the C0 controls, ^? for DEL, as cat -v shows them.
std::string caret_form(char32_t cp) { return {'^', static_cast<char>(cp == 0x7F ? '?' : cp + 0x40)}; }

void append_ascii(std::string_view text, PaneTone tone, std::vector<PaneCell>* cells) {
  for (char c : text) cells->push_back(PaneCell{std::string(1, c), 1, tone, true, false});
}

}  // namespace

PaneText::PaneText(const std::string& codeset, bool ambiguous_wide)
    : utf8_(codeset_is_utf8(codeset)),
      euc_(codeset_key(codeset).rfind("euc", 0) == 0),
      ambiguous_wide_(ambiguous_wide) {
  if (!utf8_) cd_ = iconv_open(codeset.c_str(), "UTF-8");
}

PaneText::~PaneText() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

const PaneText::Glyph& PaneText::glyph(char32_t cp, std::string_view utf8) {
  auto found = cache_.find(cp);
  if (found != cache_.end()) return found->second;
  return cache_.emplace(cp, make_glyph(cp, utf8)).first->second;
}

PaneText::Glyph PaneText::make_glyph(char32_t cp, std::string_view utf8) {
  Glyph glyph;
  if (cp < 0x20 || cp == 0x7F) {
    glyph.text = caret_form(cp);
    glyph.visible = true;
    return glyph;
  }
  if (cp < 0x7F) {
    glyph.text.assign(1, static_cast<char>(cp));
    return glyph;
  }
  const int columns = utf8_columns(cp);
  if ((cp >= 0x80 && cp <= 0x9F) || is_format_character(cp) || columns < 0) {
    glyph.text = code_point_form(cp);
    glyph.visible = true;
    return glyph;
  }
  glyph.exact = columns == 2 && is_wide_everywhere(cp);
  glyph.width = columns;
  if (utf8_) {
    glyph.text.assign(utf8);
    if (columns == 1 && ambiguous_wide_ && !is_half_width_form(cp)) {
      glyph.width = 2;
      glyph.ambiguous = true;
    }
    return glyph;
  }
  // A code set of its own: the character as it holds it, as wide as its
  // bytes say (a half-width kana of EUC is two bytes, one column).
  std::string converted;
  if (columns == 0 || !iconv_whole(cd_, utf8, &converted) || converted.empty()) {
    glyph.text.assign(static_cast<size_t>(columns == 0 ? 0 : columns), '?');
    glyph.exact = true;
    glyph.stand_in = true;
    return glyph;
  }
  // Terminals of these code sets count columns by the bytes.
  const bool one_column = converted.size() == 1 || (euc_ && converted.size() == 2 && converted[0] == '\x8e');
  glyph.width = one_column ? 1 : 2;
  glyph.exact = true;
  glyph.text = std::move(converted);
  return glyph;
}

void PaneText::append(std::string_view utf8, PaneTone tone, bool expand_tabs, std::vector<PaneCell>* cells) {
  while (!utf8.empty()) {
    size_t length = 1;
    const Utf8Front front = utf8_front(utf8, &length);
    if (front != Utf8Front::whole) {
      const size_t bad = front == Utf8Front::cut ? utf8.size() : length;
      for (size_t i = 0; i < bad; ++i)
        append_ascii(byte_form(static_cast<unsigned char>(utf8[i])), PaneTone::visible, cells);
      utf8.remove_prefix(bad);
      continue;
    }
    char32_t cp = 0;
    decode_utf8(utf8, &cp);
    const std::string_view piece = utf8.substr(0, length);
    utf8.remove_prefix(length);
    if (cp == '\t' && expand_tabs) {
      const int blanks = TAB_STOP - cells_width(*cells) % TAB_STOP;
      append_ascii(std::string(static_cast<size_t>(blanks), ' '), tone, cells);
      continue;
    }
    const Glyph& shown = glyph(cp, piece);
    if (shown.visible || (shown.width == 0 && (cells->empty() || cells->back().tone == PaneTone::visible))) {
      append_ascii(shown.visible ? shown.text : code_point_form(cp), PaneTone::visible, cells);
      continue;
    }
    if (shown.width == 0) {
      // A combining mark goes with the character before it.
      PaneCell* base = &cells->back();
      if (base->width == 0 && cells->size() > 1) base = &(*cells)[cells->size() - 2];
      base->text += shown.text;
      base->exact = false;
      continue;
    }
    if (shown.stand_in) {
      // A character the code set lacks: a '?' for each of its columns.
      append_ascii(shown.text, tone, cells);
      continue;
    }
    cells->push_back(PaneCell{shown.text, static_cast<uint8_t>(shown.width), tone, shown.exact, shown.ambiguous});
    if (shown.width == 2) cells->push_back(PaneCell{"", 0, tone, shown.exact, false});
  }
}

bool PaneText::title_text(std::string_view utf8, int max_cols, std::string* out) {
  std::vector<PaneCell> cells;
  append(utf8, PaneTone::plain, false, &cells);
  std::string text;
  int cols = 0;
  for (const PaneCell& cell : cells) {
    if (cell.tone == PaneTone::visible) return false;
    if (cols + cell.width > max_cols) break;
    cols += cell.width;
    text += cell.text;
  }
  *out = std::move(text);
  return true;
}

int cells_width(const std::vector<PaneCell>& cells) {
  int width = 0;
  for (const PaneCell& cell : cells) width += cell.width;
  return width;
}
