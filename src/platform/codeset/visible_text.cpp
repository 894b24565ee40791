/*
 * Turns outside bytes into text in which control codes show as escapes. visible_text looks up the
 * host's code set once, at its first call, and hands over to visible_text_in, which walks the
 * bytes from the front. At each position printable_length decides: a printable character is copied
 * whole, otherwise a single byte is escaped.
 */
#include "platform/codeset/visible_text.h"

#include "platform/codeset/host_codeset.h"
#include "platform/codeset/sjis.h"

namespace {

using Bytes = std::string_view;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

std::string host_codeset() {
  std::string codeset;
  // This name for ASCII matches neither multibyte branch, so without a known locale only printable
  // ASCII stays.
  return locale_codeset("", &codeset) ? codeset : "ANSI_X3.4-1968";
}

}  // namespace

size_t printable_length(Bytes bytes, Bytes codeset) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (codeset_is_utf8(codeset)) {
    char32_t code = 0;
    const size_t length = decode_utf8(bytes, &code);
    return length > 0 && !is_control(code) ? length : 0;
  }
  // The first byte is read unchecked: outside UTF-8, bytes must not be empty.
  if (byte(0) >= 0x20 && byte(0) < 0x7F) return 1;
  if (codeset == "EUC-JP") {
    const auto high = [&](size_t i) { return i < bytes.size() && in_range(byte(i), 0xA1, 0xFE); };
    if (in_range(byte(0), 0xA1, 0xFE) && high(1)) return 2;
    if (byte(0) == 0x8E && bytes.size() > 1 && in_range(byte(1), 0xA1, 0xDF)) return 2;
    if (byte(0) == 0x8F && high(1) && high(2)) return 3;
  }
  return 0;
}

std::string visible_text_in(std::string_view bytes, std::string_view codeset) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  while (!bytes.empty()) {
    size_t length = printable_length(bytes, codeset);
    if (length > 0) {
      text.append(bytes.substr(0, length));
    } else {
      const auto byte = static_cast<unsigned char>(bytes[0]);
      text += "\\x";
      text += digits[byte >> 4];
      text += digits[byte & 0x0F];
      // Only one byte is given up, so the next may still begin a character; the UTF-8 control C2
      // 9B comes out as \xc2\x9b.
      length = 1;
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string visible_text(std::string_view bytes) {
  static const std::string codeset = host_codeset();
  return visible_text_in(bytes, codeset);
}
