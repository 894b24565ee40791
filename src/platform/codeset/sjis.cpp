#include "platform/codeset/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/codeset/host_codeset.h"
#include "platform/codeset/line_drawing.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append_utf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One converter for each direction, opened once; iconv keeps no state
// between the whole characters handed to it here.
class Codec {
 public:
  Codec(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Codec() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  // Converts one whole character; false when it has no counterpart.
  bool convert(std::string_view in, std::string* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    return iconv_whole(cd_, in, out);
  }

 private:
  iconv_t cd_;
  std::mutex mutex_;
};

Codec& cp932_to_utf8() {
  static Codec codec("UTF-8", "CP932");
  return codec;
}

Codec& utf8_to_cp932() {
  static Codec codec("CP932", "UTF-8");
  return codec;
}

// A double-byte character (lead 0x85 or 0x86, which code page 932 codecs
// do not hold) or a code page 932 one, appended as UTF-8.
void decode_double(unsigned char lead, unsigned char trail, std::string* out) {
  if (lead == 0x85 || lead == 0x86) {
    append_utf8(pc98_half_rows_char(lead, trail).value_or(REPLACEMENT), out);
    return;
  }
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  if (!cp932_to_utf8().convert(std::string_view(pair, 2), out)) append_utf8(REPLACEMENT, out);
}

// UTF-8 to Shift-JIS; with substitute, what cannot be converted becomes
// '?' and the conversion goes on.
bool encode_sjis(std::string_view utf8, std::string* out, bool substitute) {
  out->clear();
  while (!utf8.empty()) {
    char32_t cp = 0;
    size_t len = decode_utf8(utf8, &cp);
    bool ok = len != 0;
    if (!ok) {
      len = 1;
    } else if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      out->push_back(static_cast<char>(0xA1 + (cp - 0xFF61)));
    } else if (!utf8_to_cp932().convert(utf8.substr(0, len), out)) {
      // Box pieces that code page 932 lacks exist among the PC-98 ones.
      const auto piece = pc98_line_piece_code(cp);
      ok = piece.has_value();
      if (ok) {
        out->push_back(static_cast<char>(*piece >> 8));
        out->push_back(static_cast<char>(*piece & 0xFF));
      }
    }
    if (!ok) {
      if (!substitute) return false;
      out->push_back('?');
    }
    utf8.remove_prefix(len);
  }
  return true;
}

constexpr unsigned first_lead = 0x81;
constexpr unsigned last_lead = 0xFC;
constexpr unsigned first_trail = 0x40;
constexpr unsigned last_trail = 0xFC;

size_t pair_index(unsigned lead, unsigned trail) {
  return (lead - first_lead) * (last_trail - first_trail + 1) + (trail - first_trail);
}

// Whether lead:trail is a character: of code page 932, or of the PC-98's
// own rows for lead bytes 85h and 86h.
bool codec_holds(unsigned char lead, unsigned char trail) {
  if (!sjis_is_lead(lead) || !sjis_is_trail(trail)) return false;
  if (lead == 0x85 || lead == 0x86) return pc98_half_rows_char(lead, trail).has_value();
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  std::string ignored;
  return cp932_to_utf8().convert(std::string_view(pair, 2), &ignored);
}

// codec_holds for every pair, asked once, at the first name that needs it:
// host names are checked by the million.
const std::vector<bool>& double_byte_characters() {
  static const std::vector<bool> known = [] {
    std::vector<bool> table(pair_index(last_lead, last_trail) + 1, false);
    for (unsigned lead = first_lead; lead <= last_lead; ++lead) {
      for (unsigned trail = first_trail; trail <= last_trail; ++trail) {
        table[pair_index(lead, trail)] =
            codec_holds(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      }
    }
    return table;
  }();
  return known;
}

bool is_double_byte_character(unsigned char lead, unsigned char trail) {
  if (!sjis_is_lead(lead) || !sjis_is_trail(trail)) return false;
  return double_byte_characters()[pair_index(lead, trail)];
}

}  // namespace

size_t utf8_lead_length(unsigned char first) {
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

size_t decode_utf8(std::string_view text, char32_t* cp) {
  size_t len = 0;
  if (text.empty() || utf8_front(text, &len) != Utf8Front::whole) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte's own bits: seven for ASCII, five, four or three before more bytes.
  char32_t value = byte(0) & (0x7F >> (len == 1 ? 0 : len));
  for (size_t i = 1; i < len; ++i) value = (value << 6) | (byte(i) & 0x3F);
  *cp = value;
  return len;
}

Utf8Front utf8_front(std::string_view text, size_t* length) {
  const size_t needed = utf8_lead_length(static_cast<unsigned char>(text[0]));
  if (needed == 0) {
    *length = 1;
    return Utf8Front::invalid;
  }
  // The range of the second byte, which rules out the overlong forms, the
  // surrogates (ED A0-BF) and what lies past U+10FFFF (F4 90-BF).
  const auto lead = static_cast<unsigned char>(text[0]);
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  for (size_t i = 1; i < needed; ++i) {
    if (i >= text.size()) return Utf8Front::cut;
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < low || next > high) {
      *length = i;
      return Utf8Front::invalid;
    }
    low = 0x80;
    high = 0xBF;
  }
  *length = needed;
  return Utf8Front::whole;
}

bool is_ascii(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_byte); }

bool utf8_is_valid(std::string_view text) {
  while (!text.empty()) {
    char32_t ignored = 0;
    const size_t length = decode_utf8(text, &ignored);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool sjis_is_well_formed(std::string_view sjis) {
  for (size_t at = 0; at < sjis.size(); ++at) {
    const auto b = static_cast<unsigned char>(sjis[at]);
    if (b >= 0x20 && b < 0x7F) continue;
    if (b >= 0xA1 && b <= 0xDF) continue;
    if (at + 1 >= sjis.size() || !is_double_byte_character(b, static_cast<unsigned char>(sjis[at + 1]))) return false;
    ++at;
  }
  return true;
}

bool host_text_to_sjis(std::string_view host, std::string* out) {
  if (utf8_to_sjis(host, out)) return true;
  // Valid UTF-8 is read as UTF-8, even where Shift-JIS could read it too.
  if (utf8_is_valid(host) || !sjis_is_well_formed(host)) return false;
  out->assign(host);
  return true;
}

int sjis_double_width(unsigned char lead, unsigned char trail) {
  const unsigned code = (static_cast<unsigned>(lead) << 8) | trail;
  return (code >= 0x8540 && code <= 0x869E) ? 1 : 2;
}

std::string sjis_to_utf8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<unsigned char>(sjis[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (b >= 0xA1 && b <= 0xDF) {
      append_utf8(0xFF61 + (b - 0xA1), &out);
    } else if (sjis_is_lead(b) && i + 1 < sjis.size() && sjis_is_trail(static_cast<unsigned char>(sjis[i + 1]))) {
      decode_double(b, static_cast<unsigned char>(sjis[i + 1]), &out);
      ++i;
    } else {
      // 80h, A0h, FDh-FFh, and a lead byte without its trail.
      append_utf8(REPLACEMENT, &out);
    }
  }
  return out;
}

bool utf8_to_sjis(std::string_view utf8, std::string* out) { return encode_sjis(utf8, out, false); }

const char* sjis_literal(const char* utf8) {
  // Every literal is converted once and lives for the whole run. A text
  // that Shift-JIS cannot hold is a fault in the source; its characters
  // show as '?' instead of losing the rest of the text.
  static std::mutex mutex;
  static std::deque<std::string> converted;
  std::string sjis;
  encode_sjis(utf8, &sjis, true);
  std::lock_guard<std::mutex> lock(mutex);
  return converted.emplace_back(std::move(sjis)).c_str();
}
