/*
 * Replays a renderer's bytes onto a grid of cells, so that tests can read what a terminal would
 * show. The feed loop sorts the bytes: characters go to put, which wraps, scrolls and fills cells,
 * and escape sequences go on to change the cursor, attributes, title or screen. Cursor, colours
 * and modes last from one feed to the next, but an unfinished sequence or character is not kept,
 * so each call must bring whole ones. Input outside the accepted set is added to the error list
 * instead of stopping the test.
 */
#include "host_screen.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string hex(std::string_view bytes) {
  std::string out;
  char buffer[8];
  for (char c : bytes) {
    // Without the cast, a byte such as 0x9B would widen to FFFFFF9B where char is signed.
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

// Decimal parameters separated by ';'; an empty one is 0.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  // No parameters give an empty list rather than a single 0, so each caller picks its own default:
  // 1 for a cursor move, 0 for attributes.
  if (params.empty()) return out;
  int value = 0;
  for (char c : params) {
    if (c == ';') {
      out.push_back(value);
      value = 0;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  // The last number has no ';' after it: "12;5" pushes 12 in the loop and 5 here, and "5;" gives 5
  // and 0.
  out.push_back(value);
  return out;
}

bool in(char32_t cp, char32_t first, char32_t last) { return cp >= first && cp <= last; }

}  // namespace

// Cells are indexed by row, then column. Both sizes must be positive, as put writes at the cursor
// without checking that a cell exists.
HostScreen::HostScreen(int cols, int rows, Text text, bool ambiguous_wide)
    : cols_(cols),
      rows_(rows),
      text_mode_(text),
      ambiguous_wide_(ambiguous_wide),
      cells_(static_cast<size_t>(rows), std::vector<HostCell>(static_cast<size_t>(cols))) {}

void HostScreen::error(const std::string& what) { errors_.push_back(what); }

// Widths come from fixed ranges, not from the C library, so they do not change with the locale the
// tests run in.
int HostScreen::width_of(char32_t cp) const {
  if (in(cp, 0x1100, 0x115F) || in(cp, 0x2E80, 0x303E) || in(cp, 0x3041, 0x33FF) || in(cp, 0x3400, 0x4DBF) ||
      in(cp, 0x4E00, 0x9FFF) || in(cp, 0xAC00, 0xD7A3) || in(cp, 0xF900, 0xFAFF) || in(cp, 0xFE30, 0xFE4F) ||
      in(cp, 0xFF00, 0xFF60) || in(cp, 0xFFE0, 0xFFE6) || in(cp, 0x1F300, 0x1F64F) || in(cp, 0x20000, 0x3FFFD)) {
    return 2;
  }
  // These take one or two columns depending on the terminal: U+2500 is 1 by default and 2 with
  // ambiguous_wide_, while U+3042 above is 2 either way.
  const bool ambiguous = in(cp, 0x2500, 0x257F) || in(cp, 0x25A0, 0x25FF) || cp == 0xFFFD || in(cp, 0x2460, 0x24FF) ||
                         in(cp, 0x2600, 0x26FF) || in(cp, 0x0391, 0x03C9);
  return (ambiguous && ambiguous_wide_) ? 2 : 1;
}

void HostScreen::feed(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 2 < bytes.size() && bytes[i + 1] == '(' && bytes[i + 2] == 'B') {
        i += 3;  // US-ASCII as G0: no effect here
        continue;
      }
      // This must come before the test for '[' below, which reports any other escape as an error.
      if (i + 1 < bytes.size() && bytes[i + 1] == ']') {
        i += control_string(bytes.substr(i));
        continue;
      }
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        // substr stops at the end of the input, so a lone ESC is reported as one byte; i may then
        // pass the end, which simply ends the loop.
        error("escape " + hex(bytes.substr(i, 2)));
        i += 2;
        continue;
      }
      // Parameters are the bytes 0x30 to 0x3F, and the first byte outside that range is taken as
      // the final one: ESC[12;5H gives "12;5" and 'H'.
      size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x30 &&
             static_cast<unsigned char>(bytes[j]) <= 0x3F) {
        ++j;
      }
      if (j >= bytes.size()) {
        error("unfinished sequence " + hex(bytes.substr(i)));
        return;
      }
      sequence(bytes.substr(i + 2, j - i - 2), bytes[j]);
      i = j + 1;
    } else if (b == 0x07) {
      ++bells_;
      ++i;
    } else if (b == '\r') {
      col_ = 0;
      ++i;
    } else if (b == '\n') {
      line_feed();
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      error("control byte " + hex(bytes.substr(i, 1)));
      ++i;
    } else if (b < 0x80 || text_mode_ == Text::single_byte) {
      // The byte is reported but still takes a cell, so the text after it keeps its column.
      if (b >= 0x80 && b <= 0x9F) error("C1 control " + hex(bytes.substr(i, 1)));
      put(std::string(1, static_cast<char>(b)), 1);
      ++i;
    } else {
      // The lead byte tells the length. ASCII was handled above, so a length of 1 here means a
      // stray continuation byte, which is skipped alone.
      size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (len == 1 || i + len > bytes.size()) {
        error("bad UTF-8 " + hex(bytes.substr(i, 1)));
        ++i;
        continue;
      }
      // The mask strips the length bits from the lead byte. For E3 81 82 it is 0x0F, leaving 3;
      // the two following bytes add six bits each, giving 0xC1 and then 0x3042.
      char32_t cp = b & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      if (cp >= 0x80 && cp <= 0x9F) error("C1 control in UTF-8");
      if (in(cp, 0x0300, 0x036F) && col_ > 0) {
        // A combining mark goes with the character before it.
        cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_ - 1)].text += std::string(bytes.substr(i, len));
      } else {
        put(std::string(bytes.substr(i, len)), width_of(cp));
      }
      i += len;
    }
  }
}

// Apart from 'H' and 'm', parameters are compared as whole strings, so ESC[?1000h is accepted but
// ESC[?1000;1006h is an error.
void HostScreen::sequence(std::string_view params, char final_byte) {
  if (final_byte == 'H') {
    const std::vector<int> n = numbers(params);
    // Only an absent parameter becomes 1: ESC[H goes to the top left, while ESC[0;5H fails the
    // range check and leaves the cursor alone.
    const int row = n.empty() ? 1 : n[0];
    const int col = n.size() < 2 ? 1 : n[1];
    if (n.size() > 2 || row < 1 || row > rows_ || col < 1 || col > cols_) {
      error("cursor move out of the terminal: " + std::string(params));
      return;
    }
    // The sequence counts from 1 and the grid from 0: ESC[3;10H gives row_ 2 and col_ 9.
    row_ = row - 1;
    col_ = col - 1;
    ++moves_;
  } else if (final_byte == 'J' && params == "2") {
    for (auto& row : cells_) {
      for (auto& cell : row) {
        cell = HostCell{};
        // Erased cells take the current background but default text colour and no reverse; the
        // cursor stays.
        cell.bg = bg_;
      }
    }
  } else if (final_byte == 'm') {
    sgr(params);
  } else if ((final_byte == 'l' || final_byte == 'h') && params == "?1049") {
    switch_screen(final_byte == 'h');
  } else if (final_byte == 't' && (params == "22;0;0" || params == "23;0;0")) {
    // The window title saved and restored with the screen: no effect here.
  } else if (final_byte == 't' && params == "22;0") {
    title_stack_.push_back(title_);
  } else if (final_byte == 't' && params == "23;0") {
    // A restore with nothing saved leaves the title as it is.
    if (!title_stack_.empty()) {
      title_ = title_stack_.back();
      title_stack_.pop_back();
    }
  } else if (final_byte == 'K' && params.empty()) {
    auto& row = cells_[static_cast<size_t>(row_)];
    // Just after a character filled the last column, col_ equals cols_ and nothing is erased.
    for (int col = col_; col < cols_; ++col) {
      row[static_cast<size_t>(col)] = HostCell{};
      row[static_cast<size_t>(col)].bg = bg_;
      written_.emplace_back(col, row_);
    }
  } else if ((final_byte == 'l' || final_byte == 'h') && params == "?25") {
    cursor_visible_ = final_byte == 'h';
  } else if ((final_byte == 'l' || final_byte == 'h') && (params == "?1000" || params == "?1006")) {
    (params == "?1000" ? mouse_buttons_ : mouse_sgr_) = final_byte == 'h';
  } else if (final_byte == 'l' && params == "?12") {
    // Cursor blinking off: no effect here.
  } else {
    error("sequence " + std::string(params) + final_byte);
  }
}

// Codes apply from left to right, so "0;7;31" resets first and then sets reverse and colour 1,
// while "31;0" ends with the defaults.
void HostScreen::sgr(std::string_view params) {
  std::vector<int> n = numbers(params);
  if (n.empty()) n.push_back(0);
  for (int code : n) {
    if (code == 0) {
      fg_ = -1;
      bg_ = -1;
      reverse_ = false;
    } else if (code == 7) {
      reverse_ = true;
    } else if (code >= 30 && code <= 37) {
      fg_ = code - 30;
    } else if (code >= 40 && code <= 47) {
      bg_ = code - 40;
    } else if (code >= 90 && code <= 97) {
      // Bright colours follow the eight normal ones: 94 becomes 12.
      fg_ = code - 90 + 8;
    } else if (code >= 100 && code <= 107) {
      bg_ = code - 100 + 8;
    } else {
      error("attribute " + std::to_string(code));
    }
  }
}

// The column is kept; only '\r' or a wrap in put resets it. On the last row the top line is
// dropped and a blank one added, so the grid keeps its height.
void HostScreen::line_feed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(static_cast<size_t>(cols_));
}

void HostScreen::put(const std::string& text, int width) {
  // Wrapping waits for the next character, so filling the last column does not scroll by itself. A
  // wide character at column 79 of 80 moves whole to the next line.
  if (col_ + width > cols_) {
    col_ = 0;
    line_feed();
  }
  auto& row = cells_[static_cast<size_t>(row_)];
  auto blank = [](HostCell& cell) {
    cell.text = " ";
    cell.width = 1;
  };
  // Writing over one half of a wide character blanks its other half. Both checks must run before
  // the loop below replaces the old widths.
  if (row[static_cast<size_t>(col_)].width == 0 && col_ > 0) blank(row[static_cast<size_t>(col_ - 1)]);
  const int last = col_ + width - 1;
  if (row[static_cast<size_t>(last)].width == 2 && last + 1 < cols_) blank(row[static_cast<size_t>(last + 1)]);
  for (int k = 0; k < width; ++k) {
    HostCell& cell = row[static_cast<size_t>(col_ + k)];
    // The left cell holds the whole text and the width; the right one is empty with width 0, which
    // text_of skips.
    cell.text = k == 0 ? text : "";
    cell.width = k == 0 ? width : 0;
    cell.fg = fg_;
    cell.bg = bg_;
    cell.reverse = reverse_;
    written_.emplace_back(col_ + k, row_);
  }
  col_ += width;
}

// OSC 2 ; text BEL (or ST): the window title. Returns the bytes taken.
size_t HostScreen::control_string(std::string_view bytes) {
  // The search starts after ESC ], or the leading ESC would be taken for the end.
  size_t end = bytes.find_first_of(std::string_view("\x07\x1b", 2), 2);
  if (end == std::string_view::npos) {
    error("unfinished control string " + hex(bytes.substr(0, 8)));
    return bytes.size();
  }
  // BEL is one byte and ST two. For ESC]2;ab and BEL, end is 6, the body is "2;ab" and 7 bytes are
  // taken.
  const size_t length = bytes[end] == '\x07' ? end + 1 : end + 2;
  const std::string_view body = bytes.substr(2, end - 2);
  if (body.substr(0, 2) != "2;") {
    error("control string " + hex(body.substr(0, 8)));
    return length;
  }
  for (char c : body) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) error("control byte in a title " + hex(std::string_view(&c, 1)));
  }
  title_ = std::string(body.substr(2));
  return length;
}

std::string HostScreen::text_of(const Cells& cells, int col, int row, int ncols) {
  std::string out;
  if (row < 0 || static_cast<size_t>(row) >= cells.size()) return out;
  const auto& line = cells[static_cast<size_t>(row)];
  // The range is cut at the end of the line, but col itself must not be negative.
  for (int c = col; c < std::min(col + ncols, static_cast<int>(line.size())); ++c) {
    const HostCell& cell = line[static_cast<size_t>(c)];
    if (cell.width != 0) out += cell.text;
  }
  return out;
}

std::string HostScreen::text(int col, int row, int ncols) const { return text_of(cells_, col, row, ncols); }

std::string HostScreen::left_alternate_text(int col, int row, int ncols) const {
  // While the alternate screen is shown, other_screen_ holds the normal one, so there is no left
  // text to give.
  return alternate_ ? std::string() : text_of(other_screen_, col, row, ncols);
}

// As xterm's mode 1049: the cursor saved and a clear alternate screen, then
// the normal screen and the cursor back as they were.
void HostScreen::switch_screen(bool alternate) {
  // Asking again for the screen already shown changes nothing; otherwise a second switch would
  // overwrite the saved normal screen and cursor.
  if (alternate == alternate_) return;
  if (alternate) {
    saved_col_ = col_;
    saved_row_ = row_;
    other_screen_ = cells_;
    cells_.assign(static_cast<size_t>(rows_), std::vector<HostCell>(static_cast<size_t>(cols_)));
  } else {
    // Swapping, not copying, keeps the last alternate contents for left_alternate_text.
    std::swap(cells_, other_screen_);
    col_ = saved_col_;
    row_ = saved_row_;
  }
  alternate_ = alternate;
}
