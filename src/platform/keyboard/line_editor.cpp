#include "platform/keyboard/line_editor.h"

#include <cstdio>

#include "platform/codeset/sjis.h"
#include "platform/console/screen_model.h"
#include "platform/keyboard/keyboard.h"

namespace {

constexpr int COLS = ScreenModel::COLS;
constexpr int ROWS = ScreenModel::ROWS;

void move_to(int col, int row, std::string* echo) {
  char sequence[32];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1, col + 1);
  echo->append(sequence);
}

// The next character of Shift-JIS text: its length at offset.
size_t character_length(const std::string& sjis, size_t offset) {
  bool lead = sjis_is_lead(static_cast<unsigned char>(sjis[offset]));
  return lead && offset + 1 < sjis.size() ? 2 : 1;
}

int columns_of(const std::string& sjis, size_t offset, size_t length) {
  if (length == 1) return 1;
  return sjis_double_width(static_cast<unsigned char>(sjis[offset]), static_cast<unsigned char>(sjis[offset + 1]));
}

}  // namespace

LineEditor::LineEditor(size_t limit, int col, int row)
    : limit_(limit), col_(col), row_(row), positioned_(col != UNKNOWN && row != UNKNOWN) {
  if (!positioned_) {
    col_ = 0;
    row_ = 0;
  }
}

bool LineEditor::apply(const DecodedKey& key, std::string* echo) {
  switch (key.action) {
    case InputAction::erase_char:
      erase_last(echo);
      return false;
    case InputAction::erase_line:
      erase_all(echo);
      return false;
    case InputAction::redraw:
    case InputAction::mouse:
      return false;
    case InputAction::key:
      break;
  }
  if (key.scan == scan::enter) return true;
  // Tab separates words as a blank does (the drive list, a path).
  if (key.scan == scan::tab && key.text.empty()) {
    insert(" ", echo);
    return false;
  }
  if (key.scan == scan::esc) {
    erase_all(echo);
    return true;
  }
  if (key.text.empty()) return false;  // function and editing keys type nothing
  std::string sjis;
  // A character that code page 932 cannot hold is not taken.
  if (utf8_to_sjis(key.text, &sjis)) insert(sjis, echo);
  return false;
}

void LineEditor::insert(const std::string& sjis, std::string* echo) {
  for (size_t offset = 0; offset < sjis.size();) {
    size_t length = character_length(sjis, offset);
    if (text_.size() + length > limit_) return;  // past the limit: dropped
    int width = columns_of(sjis, offset, length);
    if (wrap_pending_ || col_ + width > COLS) {
      wrap_pending_ = false;
      col_ = 0;
      if (row_ < ROWS - 1) {
        ++row_;
      } else {
        // The screen scrolls up: what was echoed moves with it.
        for (Placed& placed : placed_) --placed.row;
      }
    }
    placed_.push_back({length, col_, row_, width});
    text_.append(sjis, offset, length);
    echo->append(sjis, offset, length);
    if (col_ + width >= COLS) {
      col_ = COLS - 1;
      wrap_pending_ = true;
    } else {
      col_ += width;
    }
    offset += length;
  }
}

void LineEditor::erase_last(std::string* echo) {
  if (placed_.empty()) return;
  Placed last = placed_.back();
  placed_.pop_back();
  text_.resize(text_.size() - last.bytes);
  if (!positioned_) {
    // Where the echo stands is not known: taken back as DOS's buffered
    // input does, one column at a time.
    for (int column = 0; column < last.width; ++column) echo->append("\b \b");
    return;
  }
  if (last.row < 0) {
    // Scrolled off the screen: nothing left to wipe; continue at the top.
    col_ = 0;
    row_ = 0;
    wrap_pending_ = false;
    return;
  }
  move_to(last.col, last.row, echo);
  echo->append(static_cast<size_t>(last.width), ' ');
  move_to(last.col, last.row, echo);
  col_ = last.col;
  row_ = last.row;
  wrap_pending_ = false;
}

void LineEditor::erase_all(std::string* echo) {
  while (!placed_.empty()) erase_last(echo);
}
