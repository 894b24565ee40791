// The code set of the user's locale, for the terminal console: read
// without changing the program's own locale, and what to tell the user when
// the locale named is not installed.
#pragma once

#include <string>

struct HostLocale {
  std::string codeset;  // as nl_langinfo(CODESET) names it
  // One line for standard error after the run: the locale is missing, or
  // its code set cannot show Japanese, and what to use instead; empty when
  // there is nothing to say.
  std::string note;
  // The locale's language is Chinese, Japanese or Korean, whose terminals
  // may give characters of East Asian ambiguous width two columns.
  bool east_asian = false;
};

// The locale of LC_ALL, LC_CTYPE or LANG (the first one set). A missing
// locale whose name says UTF-8 is taken as UTF-8; any other missing one
// falls back to the C locale, with a note on how to generate it. A locale
// whose code set holds no Japanese (C, POSIX, ISO-8859-1) gets a note that
// names one that does.
HostLocale host_locale();
