// Room codeset: the PC-98 character set. It stands in for the machine's
// text ROM: Shift-JIS (code page 932 with the PC-98 line-drawing rows), its
// conversions to and from the host's UTF-8, and the PC-98 column widths.
// Promise: text crosses between Shift-JIS and the host only through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True for a lead byte of a double-byte character (81-9F, E0-FC).
constexpr bool sjis_is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// True for a byte that may follow a lead byte (40-7E, 80-FC).
constexpr bool sjis_is_trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

constexpr bool is_ascii_byte(char c) { return static_cast<unsigned char>(c) < 0x80; }
// True when every byte is ASCII (then the text is its own UTF-8 and Shift-JIS).
bool is_ascii(std::string_view text);

// Columns a PC-98 screen gives the double-byte character lead:trail: 2, or
// 1 for the half-width rows 0x8540-0x869E.
int sjis_double_width(unsigned char lead, unsigned char trail);

// Shift-JIS to UTF-8. PC-98 line-drawing codes become box characters; bytes
// that are no character become U+FFFD. Never fails.
std::string sjis_to_utf8(std::string_view sjis);

// UTF-8 to Shift-JIS. Characters that code page 932 cannot hold, and bytes
// that are not UTF-8, make it fail: returns false and leaves out as far as
// it got.
bool utf8_to_sjis(std::string_view utf8, std::string* out);

// True when the bytes are UTF-8 throughout (no overlong forms, no
// surrogates).
bool utf8_is_valid(std::string_view text);

// Bytes of the UTF-8 character that begins with first (1 to 4), or 0 for a
// byte that begins none.
size_t utf8_lead_length(unsigned char first);

// Decodes one UTF-8 character at the front of text into *cp. Returns its
// length, or 0 when the bytes there are not UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF included).
size_t decode_utf8(std::string_view text, char32_t* cp);

// How the front of text stands as UTF-8 (well-formed only, as decode_utf8
// takes it): a whole character of *length bytes; the start of one that text
// ends before (*length untouched); or none, *length then the bytes up to
// the first that cannot belong to it (at least one).
enum class Utf8Front { whole, cut, invalid };
Utf8Front utf8_front(std::string_view text, size_t* length);

// True for Shift-JIS text without control bytes: printable ASCII, half-width
// katakana (A1-DF) and whole double-byte characters that code page 932 or
// the PC-98 rows 0x85 and 0x86 hold.
bool sjis_is_well_formed(std::string_view sjis);

// A text from the host (a file name, an argument) as Shift-JIS. UTF-8 is
// converted; bytes that are no UTF-8 but well-formed Shift-JIS, as PC-98
// material unpacked without conversion has them, are taken as they are.
// False for anything else (out then holds as far as UTF-8 got).
bool host_text_to_sjis(std::string_view host, std::string* out);

// A text of the program written in UTF-8 in the source, as Shift-JIS bytes;
// converted once per call site, at first use.
const char* sjis_literal(const char* utf8);
#define SJ(utf8_literal)                                             \
  ([]() -> const char* {                                             \
    static const char* const converted = sjis_literal(utf8_literal); \
    return converted;                                                \
  }())
