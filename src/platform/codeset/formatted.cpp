/*
 * Formats in a stack buffer first and in the string itself only when that is too small.
 */
#include "platform/codeset/formatted.h"

#include <cstdio>
#include <string>

int vformat(std::string* out, const char* fmt, va_list args) {
  // Most texts fit here, and are then formatted once.
  char small[256];
  // The first vsnprintf uses args up, so a second pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, fmt, args);
  if (length < 0) {
    va_end(again);
    out->clear();
    return -1;
  }
  // length leaves out the ending NUL: 255 still fits, 256 does not.
  if (static_cast<size_t>(length) < sizeof small) {
    out->assign(small, static_cast<size_t>(length));
  } else {
    out->assign(static_cast<size_t>(length), '\0');
    std::vsnprintf(out->data(), out->size() + 1, fmt, again);
  }
  va_end(again);
  return length;
}

std::string with_commas(int64_t number) {
  std::string digits = std::to_string(number);
  // From the right, so places still to come do not shift: 1234567 takes commas at 4, then 1.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}
