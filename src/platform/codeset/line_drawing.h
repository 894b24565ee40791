// The PC-98's own double-byte rows 9 to 12 (lead bytes 85h and 86h), which
// code page 932 codecs do not hold: half-width ASCII and katakana, and the
// line-drawing pieces in a one-column and a two-column form.
#pragma once

#include <cstdint>
#include <optional>

// The character of lead:trail in rows 9 to 12, when it has one.
std::optional<char32_t> pc98_half_rows_char(unsigned char lead, unsigned char trail);

// True for the two-column line pieces 86A2h-86EDh.
bool pc98_is_wide_line_piece(unsigned char lead, unsigned char trail);

// The one-column PC-98 code (8643h-868Fh) of a box character U+2500-U+254B.
std::optional<uint16_t> pc98_line_piece_code(char32_t cp);
