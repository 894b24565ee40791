/*
 * Checks how host code set names, locales and iconv are handled, how many columns a character
 * takes, and how text and numbers are formatted. The functions that fill a caller's string differ
 * in what they do with its old content: iconv_whole appends to it, vformat replaces it, and a
 * failed call leaves it alone. The tests therefore put a word there first and look for it
 * afterwards.
 */
#include "platform/codeset/host_codeset.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "platform/codeset/formatted.h"

namespace {

// Case and punctuation do not count, so "UTF_8" and "utf8" are one name, but the rest has to match
// whole: "utf" is refused.
TEST(HostCodeset, NamesCompareAsTheCLibraryCompares) {
  for (const char* name : {"UTF-8", "utf8", "UTF_8", "Utf-8"}) EXPECT_TRUE(codeset_is_utf8(name)) << name;
  for (const char* name : {"EUC-JP", "ANSI_X3.4-1968", "UTF-16", "", "utf"})
    EXPECT_FALSE(codeset_is_utf8(name)) << name;
  EXPECT_EQ(codeset_key("ISO-8859_15"), "iso885915");
}

TEST(HostCodeset, LocaleCodesetSaysWhetherTheLocaleExists) {
  std::string codeset = "kept";
  ASSERT_TRUE(locale_codeset("C", &codeset));
  // This is glibc's name for plain ASCII, the code set of its C locale.
  EXPECT_EQ(codeset, "ANSI_X3.4-1968");
  codeset = "kept";
  EXPECT_FALSE(locale_codeset("xx_NOWHERE.UTF-8", &codeset));
  EXPECT_EQ(codeset, "kept");
}

TEST(HostCodeset, IconvWholeAppendsOrLeavesTheOutputAlone) {
  iconv_t to_eucjp = iconv_open("EUC-JP", "UTF-8");
  ASSERT_NE(to_eucjp, reinterpret_cast<iconv_t>(-1));
  std::string out = "x";
  EXPECT_TRUE(iconv_whole(to_eucjp, "漢", &out));
  EXPECT_EQ(out, "x\xB4\xC1");
  // No EUC-JP form, a cut character, a converter that never opened.
  EXPECT_FALSE(iconv_whole(to_eucjp, "😀", &out));
  // These are the first two of the three bytes of 漢.
  EXPECT_FALSE(iconv_whole(to_eucjp, "\xE6\xBC", &out));
  EXPECT_FALSE(iconv_whole(reinterpret_cast<iconv_t>(-1), "a", &out));
  EXPECT_EQ(out, "x\xB4\xC1");
  iconv_close(to_eucjp);
}

TEST(HostCodeset, ColumnsAreAUtf8TerminalsCount) {
  // Opened just to learn whether the locale exists, and freed at once.
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
  freelocale(utf8);
  // MB_CUR_MAX follows the current locale, so a locale switched and not restored would show in the
  // last check.
  const size_t own_max = MB_CUR_MAX;
  EXPECT_EQ(utf8_columns(U'A'), 1);
  EXPECT_EQ(utf8_columns(U'\u00E9'), 1);
  EXPECT_EQ(utf8_columns(U'\u6F22'), 2);  // 漢
  EXPECT_EQ(utf8_columns(U'\uFF21'), 2);  // Ａ
  EXPECT_EQ(utf8_columns(U'\u0301'), 0);  // a combining acute accent
  EXPECT_EQ(utf8_columns(U'\u0085'), -1);
  // The program's own locale is left as it was.
  EXPECT_EQ(MB_CUR_MAX, own_max);
}

// Turns a variable argument list into the va_list that vformat takes.
int format(std::string* out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = vformat(out, fmt, args);
  va_end(args);
  return n;
}

TEST(Formatted, ShortAndLongTextsWhole) {
  std::string out = "old";
  EXPECT_EQ(format(&out, "\x1b[%d;%dH", 25, 80), 8);
  EXPECT_EQ(out, "\x1b[25;80H");
  // Past the first pass's buffer: the second pass gives every byte.
  const std::string long_text(1000, 'a');
  // One bracket, 1000 letters, one bracket and one digit make 1003.
  EXPECT_EQ(format(&out, "<%s>%d", long_text.c_str(), 7), 1003);
  EXPECT_EQ(out, "<" + long_text + ">7");
}

// Groups are counted from the right, so the first comma comes at 1000. The last value, 5 shifted
// left by 32, needs a 64-bit operand.
TEST(Formatted, CommasGroupTheDigitsInThrees) {
  EXPECT_EQ(with_commas(0), "0");
  EXPECT_EQ(with_commas(999), "999");
  EXPECT_EQ(with_commas(1000), "1,000");
  EXPECT_EQ(with_commas(32767), "32,767");
  EXPECT_EQ(with_commas(123456), "123,456");
  EXPECT_EQ(with_commas(1234567), "1,234,567");
  // A file's size is past what 32 bits hold.
  EXPECT_EQ(with_commas(int64_t{5} << 32), "21,474,836,480");
}

}  // namespace
