// The editing of a typed line: keys in, Shift-JIS text and its echo out.
// The echo is console output in the system's own vocabulary; to take a
// character back it goes to the character's cell (ESC[r;cH), writes blanks
// over its columns and returns there, so the editor follows where each
// character landed, wrapping and scrolling as the PC-98 screen does. Where
// the echo starts is not known (the pc98 stream), a character is taken
// back with BS, blank, BS for each of its columns, as DOS echoes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/keyboard/key_decoder.h"

class LineEditor {
 public:
  static constexpr int UNKNOWN = -1;
  // limit: the bytes that may be kept; col, row: where the echo starts, or
  // UNKNOWN.
  LineEditor(size_t limit, int col, int row);

  // Applies one key, appending its echo to *echo. Returns true when the
  // line is finished (Enter, or Esc, which gives the empty answer).
  bool apply(const DecodedKey& key, std::string* echo);
  // Takes every character back (Ctrl-U); the echo is erased too.
  void erase_all(std::string* echo);

  const std::string& text() const { return text_; }

 private:
  struct Placed {
    size_t bytes;  // Shift-JIS bytes of the character
    int col;
    int row;
    int width;
  };
  void insert(const std::string& sjis, std::string* echo);
  void erase_last(std::string* echo);

  size_t limit_;
  std::string text_;
  std::vector<Placed> placed_;
  int col_;
  int row_;
  bool wrap_pending_ = false;
  bool positioned_;
};
