// Which catalogues are read as UTF-8, and their Shift-JIS form.
#include <gtest/gtest.h>

#include <string>

#include "platform/codeset/catalogue_text.h"

namespace {

TEST(CatalogueText, Utf8IsABomOrValidUtf8BeyondAscii) {
  struct Row {
    const char* name;
    std::string text;
    bool utf8;
  };
  const Row rows[] = {
      {"empty", "", false},
      {"ASCII only", "FOO bar\r\n", false},
      {"a byte-order mark before ASCII", "\xEF\xBB\xBF" "FOO bar\n", true},
      {"a byte-order mark, then bytes that are no UTF-8", "\xEF\xBB\xBF" "FOO \x82\xA9\n", true},
      {"UTF-8 kana", "KAME.LG かめ\n", true},
      {"Shift-JIS kana", "KAME.LG \x82\xA9\x82\xDF\r\n", false},
      {"Shift-JIS half-width katakana", "KAME.LG \xB6\xD2\r\n", false},
      {"UTF-8 with one byte that is not", "KAME.LG かめ\n\xFF\n", false},
      {"an overlong form", "FOO \xC0\xAF\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(catalogue_is_utf8(row.text), row.utf8);
  }
}

TEST(CatalogueText, Utf8BecomesShiftJisLineByLine) {
  struct Row {
    const char* name;
    std::string utf8;
    std::string sjis;
  };
  const Row rows[] = {
      {"kana, LF kept", "かめ\nつる\n", "\x82\xA9\x82\xDF\n\x82\xC2\x82\xE9\n"},
      {"CR LF kept as the file has it", "かめ\r\n", "\x82\xA9\x82\xDF\r\n"},
      {"the byte-order mark goes", "\xEF\xBB\xBF" "A\n", "A\n"},
      {"half-width katakana", "ｶﾒ", "\xB6\xD2"},
      {"a wave dash as Linux editors write it", "〜", "\x81\x60"},
      {"no Shift-JIS form: the geta mark", "a😀b\n", "a\x81\xAC" "b\n"},
      {"a byte that is no UTF-8: the geta mark", "\xEF\xBB\xBF" "a\xFF" "b", "a\x81\xAC" "b"},
      {"tabs and blanks stay", "A\tB　C", "A\tB\x81\x40" "C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(catalogue_utf8_to_sjis(row.utf8), row.sjis);
  }
}

}  // namespace
