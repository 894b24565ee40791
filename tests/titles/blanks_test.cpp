// Blank folding of catalogue lines and typed answers, and the upper-casing
// of catalogue names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "titles/catalogue.h"

namespace {

struct TextRow {
  const char* name;
  std::string input;
  std::string expected;
};

// Runs fn on a copy of input in a buffer whose bytes after the text are
// 0xFF, so that a step past the end would show in the result.
std::string run_in_place(void (*fn)(char*), const std::string& input) {
  std::vector<char> buffer(input.begin(), input.end());
  buffer.push_back('\0');
  buffer.resize(buffer.size() + 8, '\xFF');
  fn(buffer.data());
  return std::string(buffer.data());
}

TEST(NormalizeBlanks, FoldsTabsAndFullWidthSpacesAndCutsAtLineFeed) {
  const std::vector<TextRow> rows = {
      {"plain text unchanged", "FOO.LG comment", "FOO.LG comment"},
      {"tab becomes a blank", "FOO\tbar\t", "FOO bar "},
      {"full-width space becomes two blanks", "spiral\x81\x40uzu", "spiral  uzu"},
      {"full-width spaces in a row", "\x81\x40\x81\x40x", "    x"},
      {"line feed and what follows are cut", "FOO bar\nrest\tmore", "FOO bar"},
      {"line feed first gives the empty text", "\nFOO", ""},
      // The scan does not track double-byte characters: 0x81 0x40 is folded
      // even where 0x81 is the second byte of a character (＝ is 0x81 0x81).
      {"pair found across a character", "\x81\x81\x40z", "\x81  z"},
      {"other double-byte characters untouched", "\x8B\x54\x83\x61 x", "\x8B\x54\x83\x61 x"},
      {"lone 0x81 at the end stays", "abc\x81", "abc\x81"},
      {"empty text", "", ""},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run_in_place(normalize_blanks, row.input), row.expected);
  }
}

TEST(UpcaseName, RaisesSingleByteLettersOnly) {
  const std::vector<TextRow> rows = {
      {"ASCII letters", "square.lg", "SQUARE.LG"},
      {"digits and signs unchanged", "a1_b-2.~z", "A1_B-2.~Z"},
      // ヂ is 0x83 0x61: its trail byte is the code of "a" and must stay.
      {"trail byte that looks like a letter",
       "\x83\x61"
       "abc",
       "\x83\x61"
       "ABC"},
      {"kanji between letters", "x\x8B\x54y", "X\x8B\x54Y"},
      {"half-width katakana is single-byte",
       "\xB6"
       "a",
       "\xB6"
       "A"},
      {"lead byte as last byte", "ab\x83", "AB\x83"},
      {"empty text", "", ""},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run_in_place(upcase_name, row.input), row.expected);
  }
}

}  // namespace
