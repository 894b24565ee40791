/*
 * Maps the PC-98 half-width and line-drawing codes to Unicode, and box characters back to their
 * one-column codes. Decoding goes through a row and cell, while encoding computes the trail byte
 * directly, so both must keep the same piece order.
 */
#include "platform/codeset/line_drawing.h"

namespace {

constexpr char32_t FIRST_PIECE = 0x2500;
constexpr char32_t LAST_PIECE = 0x254B;
// Both line-drawing rows start at cell 4 of their row.
constexpr int FIRST_PIECE_CELL = 4;
constexpr int LAST_PIECE_CELL = FIRST_PIECE_CELL + static_cast<int>(LAST_PIECE - FIRST_PIECE);
constexpr int HALF_KATAKANA_CELLS = 63;

struct JisCell {
  int row;   // 1-94
  int cell;  // 1-94
};

// Row and cell of a double-byte Shift-JIS code.
JisCell jis_cell(unsigned char lead, unsigned char trail) {
  // Each lead byte covers two rows: 85h gives 9 and 10, 86h gives 11 and 12. Subtracting C1h
  // closes the gap between leads 9Fh and E0h.
  const int first_row = (lead <= 0x9F ? lead - 0x81 : lead - 0xC1) * 2 + 1;
  if (trail >= 0x9F) return {first_row + 1, trail - 0x9F + 1};
  // 7Fh is no trail byte, so the cells above it move down by one.
  return {first_row, trail - 0x40 + 1 - (trail >= 0x80 ? 1 : 0)};
}

}  // namespace

std::optional<char32_t> pc98_half_rows_char(unsigned char lead, unsigned char trail) {
  if (lead != 0x85 && lead != 0x86) return std::nullopt;
  if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return std::nullopt;
  const JisCell at = jis_cell(lead, trail);
  switch (at.row) {
    case 9:
      return static_cast<char32_t>(0x20 + at.cell);
    case 10:
      if (at.cell <= HALF_KATAKANA_CELLS) return static_cast<char32_t>(0xFF60 + at.cell);
      return std::nullopt;
    case 11:
    case 12:
      // Rows 11 and 12 share one mapping, so 8643h and 86A2h both become U+2500 and the width is
      // lost.
      if (at.cell >= FIRST_PIECE_CELL && at.cell <= LAST_PIECE_CELL) {
        return FIRST_PIECE + static_cast<char32_t>(at.cell - FIRST_PIECE_CELL);
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

bool pc98_is_wide_line_piece(unsigned char lead, unsigned char trail) {
  return lead == 0x86 && trail >= 0xA2 && trail <= 0xED;
}

std::optional<uint16_t> pc98_line_piece_code(char32_t cp) {
  if (cp < FIRST_PIECE || cp > LAST_PIECE) return std::nullopt;
  unsigned trail = 0x43 + static_cast<unsigned>(cp - FIRST_PIECE);
  // Skips 7Fh: U+253B gives 7Eh, U+253C gives 80h.
  if (trail >= 0x7F) ++trail;
  return static_cast<uint16_t>(0x8600 | trail);
}
