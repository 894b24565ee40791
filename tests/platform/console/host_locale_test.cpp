#include "platform/console/host_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// The locale variables of a row, set for its scope. The rows name a
// language no system has (zz_ZZ), so that their locales are surely missing
// (an empty LOCPATH would do as well, but glibc keeps memory for it that a
// leak checker reports).
class ScopedLocaleVariables {
 public:
  ScopedLocaleVariables(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* name : NAMES) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    set("LC_ALL", lc_all);
    set("LC_CTYPE", lc_ctype);
    set("LANG", lang);
  }
  ~ScopedLocaleVariables() {
    for (size_t i = 0; i < std::size(NAMES); ++i) set(NAMES[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }

 private:
  static void set(const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  static constexpr const char* NAMES[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(HostLocale, MissingLocalesByTheirNames) {
  struct Row {
    const char* name;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* codeset;
    const char* note;  // a part of the note; "" for no note
  };
  const Row rows[] = {
      {"UTF-8 in LANG", nullptr, nullptr, "zz_ZZ.UTF-8", "UTF-8", ""},
      {"utf8 spelling, with a modifier", nullptr, nullptr, "zz_ZZ.utf8@cjk", "UTF-8", ""},
      {"LC_ALL before LANG", "zz_ZZ.UTF-8", nullptr, "zz_ZZ.eucJP", "UTF-8", ""},
      {"empty LC_ALL is unset", "", "zz_ZZ.eucJP", "zz_ZZ.UTF-8", "ANSI_X3.4-1968",
       "generate it with: localedef -i zz_ZZ -f EUC-JP zz_ZZ.eucJP"},
      {"Shift-JIS", nullptr, nullptr, "zz_ZZ.SJIS", "ANSI_X3.4-1968", "localedef -i zz_ZZ -f SHIFT_JIS zz_ZZ.SJIS"},
      {"no code set in the name", nullptr, nullptr, "zz_ZZ", "ANSI_X3.4-1968", "/etc/locale.gen"},
      {"control bytes in the name", nullptr, nullptr, "x\x1b[2J.eucJP", "ANSI_X3.4-1968", "\"x\\x1b[2J.eucJP\""},
      {"a C1 control in the name", nullptr, nullptr,
       "x\x9b"
       "2J.eucJP",
       "ANSI_X3.4-1968", "\"x\\x9b2J.eucJP\""},
      // Installed, but with no Japanese: the note names the variable to set.
      {"the C locale", "C", nullptr, nullptr, "ANSI_X3.4-1968", "\"C\" (code set ANSI_X3.4-1968) cannot show Japanese"},
      {"the C locale by LC_ALL", "C", nullptr, "C.UTF-8", "ANSI_X3.4-1968", "run it with LC_ALL="},
      {"POSIX by LC_CTYPE", nullptr, "POSIX", nullptr, "ANSI_X3.4-1968", "run it with LC_CTYPE="},
      {"nothing set is the C locale", nullptr, nullptr, nullptr, "ANSI_X3.4-1968", "run it with LANG="},
      {"an installed UTF-8 locale", nullptr, nullptr, "C.UTF-8", "UTF-8", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedLocaleVariables variables(row.lc_all, row.lc_ctype, row.lang);
    const HostLocale locale = host_locale();
    EXPECT_EQ(locale.codeset, row.codeset);
    if (row.note[0] == '\0') {
      EXPECT_EQ(locale.note, "");
    } else {
      EXPECT_NE(locale.note.find(row.note), std::string::npos) << locale.note;
      EXPECT_EQ(locale.note.find('\x1b'), std::string::npos) << locale.note;
    }
  }
}

}  // namespace
