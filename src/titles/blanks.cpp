// Blank handling shared by the catalogue reader and every typed answer.
#include <cstring>

#include "common/text.h"
#include "titles/catalogue.h"

void normalize_blanks(char* text) {
  // Every line of a catalogue passes here: the library's scan steps over
  // the runs of bytes that stay as they are.
  char* p = text;
  for (;;) {
    p += std::strcspn(p, "\t\n\x81");
    if (*p == '\0' || *p == '\n') break;
    if (*p == '\t') {
      *p++ = ' ';
    } else if (static_cast<unsigned char>(p[1]) == 0x40) {
      p[0] = ' ';
      p[1] = ' ';
      p += 2;
    } else {
      ++p;
    }
  }
  *p = '\0';
}

void upcase_name(char* text) {
  unsigned char* p = reinterpret_cast<unsigned char*>(text);
  while (*p != '\0') {
    // Every name of the catalogue passes here: the plain ASCII run is
    // raised in a loop of its own.
    while (*p >= 0x20 && *p < 0x80) {
      *p = static_cast<unsigned char>(ascii_upper(static_cast<char>(*p)));
      ++p;
    }
    if (*p == '\0') break;
    if (sjis_is_lead(*p)) {
      // A lead byte at the very end has no trail byte to step over.
      if (p[1] == '\0') break;
      p += 2;
      continue;
    }
    ++p;
  }
}
