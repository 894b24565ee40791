// Which catalogues are read as UTF-8, and their Shift-JIS form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeset/catalogue_text.h"
#include "platform/codeset/sjis.h"

namespace {

// A byte-order mark settles the answer alone, whatever bytes follow it. Without one the text has
// to hold a byte above 7Fh and be valid to its end, so a single FFh after good kana makes the
// answer false.
TEST(CatalogueText, Utf8IsABomOrValidUtf8BeyondAscii) {
  struct Row {
    const char* name;
    std::string text;
    bool utf8;
  };
  // The literals are split after some escapes because a hex escape swallows every hex digit that
  // follows: the F of FOO right behind \xBF would become part of the escape.
  const Row rows[] = {
      {"empty", "", false},
      {"ASCII only", "FOO bar\r\n", false},
      {"a byte-order mark before ASCII",
       "\xEF\xBB\xBF"
       "FOO bar\n",
       true},
      {"a byte-order mark, then bytes that are no UTF-8",
       "\xEF\xBB\xBF"
       "FOO \x82\xA9\n",
       true},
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

// Where utf8_to_sjis gives up, this conversion goes on: the four bytes of the emoji in "a😀b"
// become one mark, 81 AC, and the b after it is kept.
TEST(CatalogueText, Utf8BecomesShiftJisLineByLine) {
  struct Row {
    const char* name;
    std::string utf8;
    std::string sjis;
  };
  const Row rows[] = {
      {"kana, LF kept", "かめ\nつる\n", "\x82\xA9\x82\xDF\n\x82\xC2\x82\xE9\n"},
      {"CR LF kept as the file has it", "かめ\r\n", "\x82\xA9\x82\xDF\r\n"},
      {"the byte-order mark goes",
       "\xEF\xBB\xBF"
       "A\n",
       "A\n"},
      {"half-width katakana", "ｶﾒ", "\xB6\xD2"},
      {"a wave dash as Linux editors write it", "〜", "\x81\x60"},
      {"no Shift-JIS form: the geta mark", "a😀b\n",
       "a\x81\xAC"
       "b\n"},
      {"a byte that is no UTF-8: the geta mark",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b",
       "a\x81\xAC"
       "b"},
      {"tabs and blanks stay", "A\tB　C",
       "A\tB\x81\x40"
       "C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(catalogue_utf8_to_sjis(row.utf8), row.sjis);
  }
}

// Texts whose pieces can fall anywhere: inside a character, inside the
// byte-order mark, just before a line feed that cuts a character short.
const char* const PIECEWISE_TEXTS[] = {
    "KAME.LG かめ\nつる\n",
    "\xEF\xBB\xBF"
    "A かめ\n",
    "a😀b\n",
    "\xEF\xBB\xBF"
    "a\xFF"
    "b",
    "\xEF\xBB\xBF",
    "\xEF\xBB",
    "KAME.LG \xE3\x81\nX\n",
    "KAME.LG かめ\n\xFF\n",
    "FOO \xC0\xAF\n",
    "ｶﾒ〜\xE3",
    "KAME.LG \x82\xA9\x82\xDF\r\n",
};

// Each text cut in two at every place, and fed one byte at a time.
std::vector<std::vector<std::string_view>> ways_to_cut(std::string_view text) {
  // The views point into the caller's text, which has to outlive them.
  std::vector<std::vector<std::string_view>> ways;
  // The cut runs from 0 through the size, so an empty first or last piece is tried too. The two
  // bytes EF BB give three pairs, sized 0 2, 1 1 and 2 0.
  for (size_t cut = 0; cut <= text.size(); ++cut) ways.push_back({text.substr(0, cut), text.substr(cut)});
  std::vector<std::string_view> bytes;
  for (size_t at = 0; at < text.size(); ++at) bytes.push_back(text.substr(at, 1));
  ways.push_back(bytes);
  return ways;
}

// Lists the piece sizes so that a failure shows where the text was cut, as in "pieces of 1 2".
std::string trace_of(const std::vector<std::string_view>& pieces) {
  std::string trace = "pieces of";
  for (std::string_view piece : pieces) trace += " " + std::to_string(piece.size());
  return trace;
}

TEST(CatalogueText, PiecesAreConvertedAsTheWholeText) {
  for (const char* text : PIECEWISE_TEXTS) {
    SCOPED_TRACE(text);
    // The one-call result is the yardstick here, so this test proves agreement alone; the right
    // bytes are pinned by the table test above.
    const std::string whole = catalogue_utf8_to_sjis(text);
    for (const auto& pieces : ways_to_cut(text)) {
      SCOPED_TRACE(trace_of(pieces));
      // A new converter for each way of cutting, since it carries an unfinished character from one
      // piece to the next.
      CatalogueUtf8Converter converter;
      std::string out;
      for (std::string_view piece : pieces) converter.convert(piece, &out);
      // A piece that ends inside a character may yet be completed by the next one. finish says
      // that no more comes, which matters for texts ending in EF BB or a lone E3.
      converter.finish(&out);
      EXPECT_EQ(out, whole);
    }
  }
}

TEST(CatalogueText, PiecesAreJudgedAsTheWholeText) {
  for (const char* text : PIECEWISE_TEXTS) {
    SCOPED_TRACE(text);
    const std::string_view view = text;
    const bool beyond_ascii = std::any_of(view.begin(), view.end(), [](char c) { return c & 0x80; });
    // The expected answer is worked out without the scan. A text shorter than three bytes compares
    // unequal to the mark and is judged by its validity.
    const bool utf8 = view.substr(0, 3) == "\xEF\xBB\xBF" || (beyond_ascii && utf8_is_valid(view));
    for (const auto& pieces : ways_to_cut(text)) {
      SCOPED_TRACE(trace_of(pieces));
      CatalogueKindScan scan;
      for (std::string_view piece : pieces) {
        // A false from feed means that the answer is settled, so is_utf8 has to be right without
        // the remaining pieces.
        if (!scan.feed(piece)) break;
      }
      EXPECT_EQ(scan.is_utf8(), utf8);
    }
  }
}

// The scan stops at the first byte that settles it; nothing after it is needed.
TEST(CatalogueText, ScanStopsWhereTheAnswerIsKnown) {
  struct Row {
    const char* name;
    std::string first;
    bool utf8;
  };
  const Row rows[] = {
      {"a byte-order mark", "\xEF\xBB\xBF", true},
      {"a byte that begins no character", "FOO \x82", false},
      {"a character cut by a byte that cannot go on", "FOO \xE3\x41", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CatalogueKindScan scan;
    EXPECT_FALSE(scan.feed(row.first));
    // Valid kana fed after the decision must not change it: "FOO \x82" stays false.
    EXPECT_FALSE(scan.feed("かめ\n"));
    EXPECT_EQ(scan.is_utf8(), row.utf8);
  }
}

}  // namespace
