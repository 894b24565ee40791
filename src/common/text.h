// Fixed-size text buffers as the system uses them: a copy or an append cuts
// at the buffer's size, so no buffer can overflow.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/codeset/sjis.h"

// Copies src into dst, cut to n - 1 bytes. Returns the length copied.
inline size_t copy_text(char* dst, size_t n, const char* src) {
  if (n == 0) return 0;
  size_t len = src ? std::strlen(src) : 0;
  if (len > n - 1) len = n - 1;
  std::memcpy(dst, src ? src : "", len);
  dst[len] = '\0';
  return len;
}

// Appends src to the text in dst, cut so that the whole fits n - 1 bytes.
inline size_t append_text(char* dst, size_t n, const char* src) {
  size_t used = std::strlen(dst);
  return used + copy_text(dst + used, n - used, src);
}

template <size_t N>
size_t copy_text(char (&dst)[N], const char* src) {
  return copy_text(dst, N, src);
}
template <size_t N>
size_t append_text(char (&dst)[N], const char* src) {
  return append_text(dst, N, src);
}

// The ASCII-only case changes of the system: only A-Z and a-z change.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Lowers the ASCII capitals of text. The two bytes of a double-byte
// character stay as they are: a trail byte 0x41-0x5A is part of a Japanese
// name, and lowering it would name another file or directory.
inline void lower_ascii_letters(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (sjis_is_lead(static_cast<unsigned char>(*p))) {
      if (p[1] == '\0') break;
      ++p;
    } else {
      *p = ascii_lower(*p);
    }
  }
}

// Turns every slash of a path into a backslash, the one separator the
// system's paths use. A slash is never a trail byte, so no double-byte
// character can change.
inline void slashes_to_backslashes(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
}

// Cuts one line feed at the end of text.
inline void cut_line_feed(char* text) {
  size_t len = std::strlen(text);
  if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
}

// Whether the last character of text is the single byte c; a trail byte
// 0x5C (as in ソ, 表) is part of its character, never a backslash.
inline bool ends_with_char(const char* text, char c) {
  bool found = false;
  for (const char* p = text; *p != '\0'; ++p) {
    found = false;
    if (sjis_is_lead(static_cast<unsigned char>(*p))) {
      if (p[1] == '\0') break;
      ++p;
    } else {
      found = *p == c;
    }
  }
  return found;
}

// The first backslash of text, double-byte characters stepped over whole;
// null when there is none.
inline char* find_backslash(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (sjis_is_lead(static_cast<unsigned char>(*p))) {
      if (p[1] == '\0') break;
      ++p;
    } else if (*p == '\\') {
      return p;
    }
  }
  return nullptr;
}

// The part of path after its last backslash, slash or colon; the whole path
// when it holds none. Double-byte characters are stepped over whole, so a
// trail byte 0x5C (as in ソ, 表) is no separator.
inline const char* file_name_part(const char* path) {
  if (path == nullptr) return "";
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (sjis_is_lead(static_cast<unsigned char>(*p))) {
      if (p[1] == '\0') break;
      ++p;
    } else if (*p == '\\' || *p == '/' || *p == ':') {
      name = p + 1;
    }
  }
  return name;
}
