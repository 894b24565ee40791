#include "platform/console/render_text.h"

#include <algorithm>
#include <cctype>

#include "platform/codeset/host_codeset.h"
#include "platform/codeset/line_drawing.h"
#include "platform/codeset/sjis.h"

namespace {

// True when the UTF-8 text holds a C0 or C1 control or DEL, which would
// act on the terminal instead of showing.
bool has_control(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Whether every UTF-8 terminal gives the character two columns (East Asian
// wide or full-width), as the C.UTF-8 locale's wcwidth says.
bool wide_everywhere(const std::string& utf8) {
  char32_t cp = 0;
  return decode_utf8(utf8, &cp) != 0 && utf8_columns(cp) == 2;
}

// What a code set without box characters shows for a character it cannot
// hold: the frame as + - |, everything else as ?.
char ascii_stand_in(const std::string& utf8) {
  if (utf8.size() != 3 || static_cast<unsigned char>(utf8[0]) != 0xE2) return '?';
  const auto second = static_cast<unsigned char>(utf8[1]);
  const auto third = static_cast<unsigned char>(utf8[2]);
  if (second != 0x94 && second != 0x95) return '?';
  const int code = 0x2500 + ((second - 0x94) << 6) + (third - 0x80);
  switch (code) {
    case 0x2500:
    case 0x2501:
    case 0x2504:
    case 0x2505:
    case 0x2508:
    case 0x2509:
    case 0x254C:
    case 0x254D:
    case 0x2550:
      return '-';
    case 0x2502:
    case 0x2503:
    case 0x2506:
    case 0x2507:
    case 0x250A:
    case 0x250B:
    case 0x254E:
    case 0x254F:
    case 0x2551:
      return '|';
    default:
      return code <= 0x257F ? '+' : '?';
  }
}

}  // namespace

HostText::HostText(const std::string& codeset) : utf8_(codeset_is_utf8(codeset)) {
  if (!utf8_) cd_ = iconv_open(codeset.c_str(), "UTF-8");
}

HostText::~HostText() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

const HostGlyph& HostText::glyph(const ScreenCell& cell) {
  auto found = cache_.find(cell.text);
  if (found != cache_.end()) return found->second;
  return cache_.emplace(cell.text, make_glyph(cell)).first->second;
}

HostGlyph HostText::make_glyph(const ScreenCell& cell) {
  const int width = std::max<int>(cell.width, 1);
  HostGlyph glyph;
  const auto& bytes = cell.text;
  const bool wide_piece = bytes.size() == 2 && pc98_is_wide_line_piece(static_cast<unsigned char>(bytes[0]),
                                                                       static_cast<unsigned char>(bytes[1]));
  const std::string utf8 = sjis_to_utf8(bytes);
  const bool narrow_piece = bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) == 0x86 &&
                            static_cast<unsigned char>(bytes[1]) >= 0x43 &&
                            static_cast<unsigned char>(bytes[1]) <= 0x8F;
  // Terminals of the Japanese code sets give every box character two
  // columns: a one-column piece is drawn as its ASCII stand-in there, a
  // two-column piece as one box character.
  if (!utf8_ && narrow_piece) {
    glyph.text.assign(1, ascii_stand_in(utf8));
    glyph.ascii = true;
    return glyph;
  }
  if (utf8.empty() || has_control(utf8) || !to_host(utf8, &glyph.text)) {
    glyph.text.assign(static_cast<size_t>(width), ascii_stand_in(utf8));
    glyph.ascii = true;
    return glyph;
  }
  glyph.repeat = wide_piece && utf8_ ? 2 : 1;
  glyph.ascii = is_ascii(glyph.text);
  glyph.ambiguous = utf8_ && width == 2 && glyph.repeat == 1 && !glyph.ascii && !wide_everywhere(utf8);
  return glyph;
}

bool HostText::to_host(const std::string& utf8, std::string* out) {
  if (utf8_) {
    *out = utf8;
    return true;
  }
  if (cd_ == reinterpret_cast<iconv_t>(-1)) {
    // A code set iconv does not know: only ASCII is sure to show right.
    if (!is_ascii(utf8)) return false;
    *out = utf8;
    return true;
  }
  std::string converted;
  if (!iconv_whole(cd_, utf8, &converted) || converted.empty()) return false;
  *out = std::move(converted);
  return true;
}
