#include "platform/console/screen_model.h"

#include <algorithm>
#include <array>

#include "platform/codeset/sjis.h"

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char BS = 0x08;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char DEL = 0x7F;

// Parameter and intermediate bytes kept of one sequence; every sequence of
// the vocabulary is far shorter, so a longer one is dropped as a whole.
constexpr size_t MAX_SEQUENCE = 16;

// Numeric parameters of a sequence: "" gives none, "24;1" gives 24 and 1.
// Returns the count, or -1 when the text is not plain decimal numbers
// separated by ';'.
int parse_numbers(std::string_view text, std::array<int, 2>* out) {
  if (text.empty()) return 0;
  int count = 0;
  size_t start = 0;
  while (true) {
    size_t end = text.find(';', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || count == static_cast<int>(out->size())) return -1;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return -1;
      value = std::min(value * 10 + (c - '0'), 10000);
    }
    (*out)[count++] = value;
    if (end == std::string_view::npos) return count;
    start = end + 1;
  }
}

bool is_color_code(int n) { return n >= 30 && n <= 37; }

}  // namespace

ScreenModel::ScreenModel() = default;

void ScreenModel::reset() { *this = ScreenModel(); }

void ScreenModel::feed(std::string_view bytes) {
  for (char c : bytes) feed_byte(static_cast<unsigned char>(c));
}

void ScreenModel::feed_byte(unsigned char byte) {
  switch (parse_) {
    case Parse::ground:
      ground_byte(byte);
      return;
    case Parse::trail: {
      parse_ = Parse::ground;
      if (sjis_is_trail(byte)) {
        const unsigned char lead = static_cast<unsigned char>(pending_[0]);
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(byte)};
        put_char(std::string_view(pair, 2), sjis_double_width(lead, byte));
      } else {
        // A lead byte without its trail is no character: drop it.
        ground_byte(byte);
      }
      return;
    }
    case Parse::escape:
      if (sequence_control(byte)) return;
      if (byte == '[') {
        parse_ = Parse::csi;
      } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        parse_ = Parse::control_string;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        parse_ = Parse::escape_intermediate;
      } else if (byte >= 0x30 && byte <= 0x7E) {
        parse_ = Parse::ground;
      } else {
        parse_ = Parse::ground;
        ground_byte(byte);
      }
      return;
    case Parse::escape_intermediate:
      if (sequence_control(byte)) return;
      if (byte >= 0x20 && byte <= 0x2F) return;
      parse_ = Parse::ground;
      if (byte > 0x7E) ground_byte(byte);
      return;
    case Parse::csi:
      if (sequence_control(byte)) return;
      if (byte >= 0x20 && byte <= 0x3F) {
        if (pending_.size() < MAX_SEQUENCE) {
          pending_.push_back(static_cast<char>(byte));
        } else {
          pending_overflow_ = true;
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        parse_ = Parse::ground;
        if (!pending_overflow_) run_sequence(static_cast<char>(byte));
      } else {
        parse_ = Parse::ground;
        ground_byte(byte);
      }
      return;
    case Parse::control_string:
      // An operating-system command or device control string: everything
      // up to BEL or ESC \ goes.
      if (byte == BEL || byte == CAN || byte == SUB) {
        parse_ = Parse::ground;
      } else if (byte == ESC) {
        parse_ = Parse::string_escape;
      }
      return;
    case Parse::string_escape:
      parse_ = Parse::ground;
      if (byte != '\\') {
        parse_ = Parse::escape;
        pending_.clear();
        pending_overflow_ = false;
        feed_byte(byte);
      }
      return;
  }
}

void ScreenModel::ground_byte(unsigned char byte) {
  if (byte == ESC) {
    parse_ = Parse::escape;
    pending_.clear();
    pending_overflow_ = false;
  } else if (byte == CR) {
    cursor_col_ = 0;
    wrap_pending_ = false;
    changed();
  } else if (byte == LF) {
    wrap_pending_ = false;
    line_feed();
  } else if (byte == BEL) {
    ++bells_;
  } else if (byte == BS) {
    back_space();
  } else if (byte < 0x20 || byte == DEL) {
    // Any other control byte has no effect.
  } else if (sjis_is_lead(byte)) {
    parse_ = Parse::trail;
    pending_.assign(1, static_cast<char>(byte));
  } else {
    // ASCII, half-width katakana, and the single bytes that are no
    // character (80h, A0h, FDh-FFh), which show as one column.
    const char single = static_cast<char>(byte);
    put_char(std::string_view(&single, 1), 1);
  }
}

// Control bytes inside a sequence: ESC starts a new one, CAN and SUB cancel
// it, the others take effect as outside one. Returns true when byte was one.
bool ScreenModel::sequence_control(unsigned char byte) {
  if (byte >= 0x20) return false;
  if (byte == CAN || byte == SUB) {
    parse_ = Parse::ground;
  } else if (byte == ESC) {
    pending_.clear();
    pending_overflow_ = false;
    parse_ = Parse::escape;
  } else {
    ground_byte(byte);
  }
  return true;
}

void ScreenModel::put_char(std::string_view bytes, int width) {
  if (wrap_pending_ || (width == 2 && cursor_col_ == COLS - 1)) {
    wrap_pending_ = false;
    cursor_col_ = 0;
    line_feed();
  }
  blank_wide_halves(cursor_col_, width);
  ScreenCell& first = cells_[cursor_row_][cursor_col_];
  first.text.assign(bytes);
  first.width = static_cast<uint8_t>(width);
  first.color = color_;
  first.reverse = reverse_;
  if (width == 2) {
    ScreenCell& padding = cells_[cursor_row_][cursor_col_ + 1];
    padding.text.clear();
    padding.width = 0;
    padding.color = color_;
    padding.reverse = reverse_;
  }
  if (cursor_col_ + width >= COLS) {
    cursor_col_ = COLS - 1;
    wrap_pending_ = true;
  } else {
    cursor_col_ += width;
  }
  changed();
}

// A character about to cover columns col .. col + width - 1 cuts any wide
// character reaching into them from outside: its other half becomes a blank.
void ScreenModel::blank_wide_halves(int col, int width) {
  auto blank = [](ScreenCell& cell) {
    cell.text = " ";
    cell.width = 1;
  };
  ScreenCell* row = cells_[cursor_row_];
  if (row[col].width == 0 && col > 0) blank(row[col - 1]);
  const int last = col + width - 1;
  if (row[last].width == 2 && last + 1 < COLS) blank(row[last + 1]);
}

void ScreenModel::line_feed() {
  if (cursor_row_ < ROWS - 1) {
    ++cursor_row_;
  } else {
    scroll_up();
  }
  changed();
}

void ScreenModel::scroll_up() {
  for (int row = 0; row + 1 < ROWS; ++row) std::copy(cells_[row + 1], cells_[row + 1] + COLS, cells_[row]);
  std::fill(cells_[ROWS - 1], cells_[ROWS - 1] + COLS, ScreenCell{});
  if (placed_row_ > 0) --placed_row_;
}

// One column to the left within the row. After a character in column 79
// the cursor still stands on it: the wrap that was due is dropped instead.
void ScreenModel::back_space() {
  if (wrap_pending_) {
    wrap_pending_ = false;
  } else if (cursor_col_ > 0) {
    --cursor_col_;
  }
  changed();
}

void ScreenModel::clear() {
  for (auto& row : cells_) std::fill(row, row + COLS, ScreenCell{});
  cursor_col_ = 0;
  cursor_row_ = 0;
  placed_row_ = 0;
  wrap_pending_ = false;
  ++clears_;
  changed();
}

void ScreenModel::run_sequence(char final_byte) {
  const std::string_view params = pending_;
  if (final_byte == 'h' || final_byte == 'l') {
    const bool set = final_byte == 'h';
    if (params == ">1") {
      function_line_hidden_ = set;
      changed();
    } else if (params == ">5") {
      cursor_visible_ = !set;
      changed();
    }
    return;
  }
  std::array<int, 2> numbers{};
  const int count = parse_numbers(params, &numbers);
  if (final_byte == 'J') {
    if (count == 1 && numbers[0] == 2) clear();
  } else if (final_byte == 'm') {
    if (count == 0) {
      color_ = DEFAULT_COLOR;
      reverse_ = false;
    } else if (count == 1 && is_color_code(numbers[0])) {
      color_ = static_cast<uint8_t>(numbers[0]);
      reverse_ = false;
    } else if (count == 2 && is_color_code(numbers[0]) && numbers[1] == 7) {
      color_ = static_cast<uint8_t>(numbers[0]);
      reverse_ = true;
    }
  } else if (final_byte == 'H') {
    if (count == 2) {
      cursor_row_ = std::clamp(numbers[0], 1, ROWS) - 1;
      cursor_col_ = std::clamp(numbers[1], 1, COLS) - 1;
      placed_row_ = cursor_row_;
      wrap_pending_ = false;
      changed();
    }
  }
}

std::string ScreenModel::text(int col, int row, int ncols) const {
  std::string out;
  if (row < 0 || row >= ROWS) return out;
  const int first = std::max(col, 0);
  const int end = std::min(col + ncols, COLS);
  for (int c = first; c < end; ++c) {
    if (cells_[row][c].width != 0) out += cells_[row][c].text;
  }
  return out;
}

std::string ScreenModel::text_utf8(int col, int row, int ncols) const { return sjis_to_utf8(text(col, row, ncols)); }
