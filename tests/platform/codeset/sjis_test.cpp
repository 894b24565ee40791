/*
 * Checks the conversion between UTF-8 and the PC-98's Shift-JIS against tables of exact bytes.
 * Decoding carries on past bad bytes and puts U+FFFD in their place, while encoding stops at the
 * first character it cannot hold and reports failure. Further tests cover the reading of host
 * text, the width of double-byte codes, the step that judges the first character of a UTF-8 text,
 * and literals converted in place. Each test has its own table, so a row added to one does not
 * touch the others.
 */
#include "platform/codeset/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

// The sjis side is the input when decoding and the expected output when encoding.
struct Pair {
  const char* utf8;
  std::string sjis;
};

// Characters that convert both ways to exactly these bytes.
TEST(Sjis, RoundTrips) {
  // The second byte of 表 is 5C, an ASCII backslash by itself, so the converter has to take pairs
  // whole. The empty text converts with success.
  const Pair pairs[] = {
      {"", ""},
      {"A:\\LOGO\\~1.LG", "A:\\LOGO\\~1.LG"},
      {"ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ", "\xB6\xDA\xDD\xC4\xA5\xC3\xDE\xA8\xDA\xB8\xC4\xD8"},
      {"｡ﾟ", "\xA1\xDF"},
      {"漢字", "\x8A\xBF\x8E\x9A"},
      {"ドライブ", "\x83\x68\x83\x89\x83\x43\x83\x75"},
      {"【編集】", "\x81\x79\x95\xD2\x8F\x57\x81\x7A"},
      {"＜　＞", "\x81\x83\x81\x40\x81\x84"},
      {"①", "\x87\x40"},
      {"─━┃┏", "\x84\x9F\x84\xAA\x84\xAB\x84\xAC"},
      {"表示", "\x95\x5C\x8E\xA6"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.utf8);
    std::string sjis;
    EXPECT_TRUE(utf8_to_sjis(p.utf8, &sjis));
    EXPECT_EQ(sjis, p.sjis);
    EXPECT_EQ(sjis_to_utf8(p.sjis), p.utf8);
  }
}

// The PC-98's own rows, which code page 932 codecs reject, and bytes that
// are no character.
TEST(Sjis, DecodesPc98RowsAndMarksBadBytes) {
  // Several codes decode to one character: 86 43 and 86 A2 both give ─, which encodes as 84 9F, so
  // these rows are tested one way. Second bytes skip 7F. In row 85, "!" stands at 40, and "~", 5Dh
  // places further, lands on 9E instead of 9D.
  const Pair pairs[] = {
      {"─", "\x86\x43"},
      {"┃", "\x86\x46"},
      {"┏┓┗┛", "\x86\x52\x86\x56\x86\x5A\x86\x5E"},
      {"┻", "\x86\x7E"},
      {"┼", "\x86\x80"},
      {"╋", "\x86\x8F"},
      {"─", "\x86\xA2"},
      {"━", "\x86\xA3"},
      {"╋", "\x86\xED"},
      {"!", "\x85\x40"},
      {"A", "\x85\x60"},
      {"~", "\x85\x9E"},
      {"｡", "\x85\x9F"},
      {"ﾟ", "\x85\xDD"},
      {"\xEF\xBF\xBD", "\x86\x40"},
      {"\xEF\xBF\xBD", "\x86\x90"},
      {"\xEF\xBF\xBD", "\x86\xA1"},
      {"\xEF\xBF\xBD", "\x86\xEE"},
      {"\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\x80x\xA0\xFD\xFF"},
      {"a\xEF\xBF\xBD", "a\x82"},
      {"\xEF\xBF\xBD\n", "\x82\n"},
      {"\xEF\xBF\xBD", "\xEB\x40"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::PrintToString(p.sjis));
    // A well-formed pair without a character gives one mark for both bytes, as 86 40 does. A lead
    // byte before something that cannot follow it is marked alone, so the line feed after 82
    // survives.
    EXPECT_EQ(sjis_to_utf8(p.sjis), p.utf8);
  }
}

TEST(Sjis, EncodingFailsOnWhatShiftJisCannotHold) {
  struct Case {
    const char* name;
    std::string utf8;
    bool ok;
    std::string sjis;  // the result, or as far as the conversion got
  };
  // A character found in both sets takes its standard code: ┼ becomes 84 A9 although 86 80 also
  // decodes to it. The PC-98 row serves for pieces such as ┄ that have no other code.
  const Case cases[] = {
      {"box piece only the PC-98 has", "┄╋", true, "\x86\x47\x84\xB4"},
      {"box piece after the skipped code", "┼┽", true, "\x84\xA9\x86\x81"},
      {"euro sign", "a€b", false, "a"},
      {"emoji", "x😀", false, "x"},
      {"not UTF-8", "ab\xFF", false, "ab"},
      {"overlong form", "\xC0\xAF", false, ""},
      {"surrogate", "\xED\xA0\x80", false, ""},
      {"cut short", "漢\xE5\xAD", false, "\x8A\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old text has to be gone even when the conversion fails at the first byte.
    std::string sjis = "old";
    EXPECT_EQ(utf8_to_sjis(c.utf8, &sjis), c.ok);
    EXPECT_EQ(sjis, c.sjis);
  }
}

// Host names and arguments: UTF-8 is converted, raw Shift-JIS (PC-98
// material unpacked as it was) is taken as it is, anything else refused.
TEST(Sjis, HostTextIsUtf8OrRawShiftJis) {
  struct Case {
    const char* name;
    std::string host;
    const char* sjis;  // null: refused
  };
  // Valid UTF-8 that cannot be encoded is refused outright, with no second try as raw Shift-JIS;
  // that is why "caf\xC3\xA9" fails. In "caf\xE9.lg" the dot, 2E, is too low to be a second byte.
  // A raw pair has to stand for a character as well: EB 40 is refused here, though decoding would
  // give it a mark.
  const Case cases[] = {
      {"ASCII", "kame.lg", "kame.lg"},
      {"UTF-8 converted", "かめ.lg", "\x82\xA9\x82\xDF.lg"},
      {"raw Shift-JIS kept", "\x82\xA9\x82\xDF.lg", "\x82\xA9\x82\xDF.lg"},
      {"raw half-width katakana", "\xB6\xB4\xD9.lg", "\xB6\xB4\xD9.lg"},
      {"raw trail bytes that are ASCII", "\x95\x5C\x90\x7D.lg", "\x95\x5C\x90\x7D.lg"},
      {"raw PC-98 row", "\x86\x52x", "\x86\x52x"},
      {"raw NEC row 13", "\x87\x40", "\x87\x40"},
      // UTF-8 wins where both could read the bytes: "かめ" is also
      // well-formed Shift-JIS, and "é" (C3 A9) is "ﾃｩ" there.
      {"UTF-8 that Shift-JIS could also read", "\xE3\x81\x8B\xE3\x82\x81", "\x82\xA9\x82\xDF"},
      {"UTF-8 that code page 932 cannot hold", "caf\xC3\xA9", nullptr},
      {"Latin-1: lead byte before a dot", "caf\xE9.lg", nullptr},
      {"lead byte at the end", "ab\x82", nullptr},
      {"trail byte out of range", "\x82\x20", nullptr},
      {"pair that is no character", "\xEB\x40", nullptr},
      {"PC-98 row pair that is no character", "\x86\x40", nullptr},
      {"bytes that are never Shift-JIS",
       "a\xFF"
       "b",
       nullptr},
      {"80h and A0h", "\x80\xA0", nullptr},
      {"control byte", "\x82\xA9\x07", nullptr},
      {"DEL", "\x82\xA9\x7F", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sjis;
    // A wrong verdict ends the whole test, since the bytes would then mean nothing. What a refusal
    // leaves in sjis is not checked.
    ASSERT_EQ(host_text_to_sjis(c.host, &sjis), c.sjis != nullptr);
    if (c.sjis != nullptr) {
      EXPECT_EQ(sjis, c.sjis);
    }
  }
}

TEST(Sjis, DoubleByteWidths) {
  struct Case {
    unsigned char lead, trail;
    int width;
  };
  // Row 86 changes width inside itself: 86 9E is the last narrow code and 86 9F the first wide
  // one. So the ┃ at 86 46 takes one column and the ━ at 86 A3 takes two.
  const Case cases[] = {
      {0x84, 0xFC, 2}, {0x85, 0x40, 1}, {0x86, 0x46, 1}, {0x86, 0x52, 1}, {0x86, 0x9E, 1},
      {0x86, 0x9F, 2}, {0x86, 0xA3, 2}, {0x82, 0xA0, 2}, {0x8A, 0xBF, 2}, {0xFC, 0x4B, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.lead) << int(c.trail));
    EXPECT_EQ(sjis_double_width(c.lead, c.trail), c.width);
  }
}

TEST(Sjis, Utf8FrontTellsWholeCutAndInvalid) {
  struct Case {
    std::string bytes;
    Utf8Front front;
    size_t length;  // of the character, or up to the byte that cannot belong
    char32_t code;  // what decode_utf8 gives for a whole one
  };
  // The rows sit on the edges of the valid ranges: ED 9F BF is U+D7FF, and ED A0 80 would be the
  // first surrogate. An invalid length tells how far to skip: for E6 BC 41 it is 2, so reading can
  // resume at the A.
  const Case cases[] = {
      {"A", Utf8Front::whole, 1, U'A'},
      {"\xC2\x80", Utf8Front::whole, 2, 0x80},
      {"\xE0\xA0\x80", Utf8Front::whole, 3, 0x800},
      {"\xED\x9F\xBF", Utf8Front::whole, 3, 0xD7FF},
      {"\xF4\x8F\xBF\xBF!", Utf8Front::whole, 4, 0x10FFFF},
      {"\xE6\xBC\xA2", Utf8Front::whole, 3, U'漢'},
      // Cut by the end of the text: nothing is wrong yet.
      {"\xE6", Utf8Front::cut, 0, 0},
      {"\xF0\x9F\x98", Utf8Front::cut, 0, 0},
      // Overlong forms, surrogates, past U+10FFFF, stray and lone bytes.
      {"\xC0\xAF", Utf8Front::invalid, 1, 0},
      {"\xC1\xBF", Utf8Front::invalid, 1, 0},
      {"\xE0\x9F\xBF", Utf8Front::invalid, 1, 0},
      {"\xED\xA0\x80", Utf8Front::invalid, 1, 0},
      {"\xF0\x8F\xBF\xBF", Utf8Front::invalid, 1, 0},
      {"\xF4\x90\x80\x80", Utf8Front::invalid, 1, 0},
      {"\xF5\x80\x80\x80", Utf8Front::invalid, 1, 0},
      {"\x80", Utf8Front::invalid, 1, 0},
      {"\xE6\xBC"
       "A",
       Utf8Front::invalid, 2, 0},
      {"\xF0\x9F\x98"
       "A",
       Utf8Front::invalid, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    size_t length = 0;
    EXPECT_EQ(utf8_front(c.bytes, &length), c.front);
    EXPECT_EQ(length, c.length);
    char32_t code = 0;
    // decode_utf8 returns 0 for cut and invalid text alike and leaves code untouched, so telling
    // the two apart takes utf8_front.
    EXPECT_EQ(decode_utf8(c.bytes, &code), c.front == Utf8Front::whole ? c.length : 0);
    EXPECT_EQ(code, c.code);
  }
}

TEST(Sjis, LiteralsHaveTheirExactBytes) {
  struct Case {
    const char* literal;
    std::string sjis;
  };
  // A literal cannot report failure, so a character without a Shift-JIS form turns into a question
  // mark, as the euro sign does in the last row.
  const Case cases[] = {
      {SJ("f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ"),
       "f\xA5"
       "1 \xB6\xDA\xDD\xC4\xA5\xC3\xDE\xA8\xDA\xB8\xC4\xD8"},
      {SJ(" f･2 ﾃﾞｨﾚｸﾄﾘ  "),
       " f\xA5"
       "2 \xC3\xDE\xA8\xDA\xB8\xC4\xD8  "},
      {SJ(" f･3 ドライブ "),
       " f\xA5"
       "3 \x83\x68\x83\x89\x83\x43\x83\x75 "},
      {SJ("Page"), "Page"},
      {sjis_literal("a€b"), "a?b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sjis);
    EXPECT_EQ(std::string(c.literal), c.sjis);
  }
}

// Keeps the literal at one place in the source that can be reached twice; two SJ expressions in
// the test would be two call sites.
const char* same_call_site() { return SJ("次ページ"); }

TEST(Sjis, LiteralIsConvertedOncePerCallSite) {
  const char* first = same_call_site();
  // Compares the addresses, not the text: a second conversion into other storage would fail here.
  EXPECT_EQ(same_call_site(), first);
  EXPECT_STREQ(first, "\x8E\x9F\x83\x79\x81\x5B\x83\x57");
}

}  // namespace
