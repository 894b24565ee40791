/*
 * Checks how words such as "B-D" or "C:" become an ordered list of drive numbers in g_state, and
 * how that list is copied out and back. Text goes through stages: blanks are normalised, the line
 * is cut into words kept in g_state.drive_tokens, and the parser appends the drives they name to
 * drive_list. The parser is handed an end index rather than the words, so cutting has to come
 * first. It also adds to whatever the list already holds, so a test that wants only its own drives
 * puts DRIVE_END in slot 0 beforehand.
 */
#include "sources/drive_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "common/state.h"
#include "common/text.h"
#include "source_test_support.h"
#include "titles/catalogue.h"

namespace {

// drive_list as letters, "ACE" for A, C and E.
std::string drive_letters() {
  std::string letters;
  // The first negative entry ends the list, and the index bound stops the loop if there is none.
  // Entry 0 is A, so {2, 0, -1} reads as "CA".
  for (int i = 0; i <= DRIVE_SLOTS && g_state.drive_list[i] >= 0; ++i) {
    letters += static_cast<char>('A' + g_state.drive_list[i]);
  }
  return letters;
}

struct Parsed {
  std::string drives;
  int16_t error_flag;
};

// A line as list_drives treats it: blanks normalised, cut into words, parsed
// into an emptied drive_list.
Parsed parse_line(const std::string& text, char highest) {
  char line[DRIVE_LINE_SIZE];
  copy_text(line, text.c_str());
  normalize_blanks(line);
  int16_t word_end = cut_drive_words(line);
  g_state.drive_list[0] = DRIVE_END;
  // -1 is neither expected result, so a parse that never set the flag would fail the comparison
  // with 0 or 1.
  int16_t error_flag = -1;
  parse_drive_spec(word_end, highest, &error_flag);
  return {drive_letters(), error_flag};
}

struct SpecCase {
  // A std::string because some lines are put together at run time, from sjis() or by joining
  // pieces.
  std::string line;
  const char* drives;
  int16_t error_flag;
};

// g_state is global and outlives each test object, so the reset in SetUp is what keeps one test's
// drives and words out of the next.
class DriveWords : public ::testing::Test {
 protected:
  void SetUp() override { reset_source_test(); }
  void TearDown() override { release_source_test(); }
};

// With E as the highest drive, an open start means A and an open end means E: "-C" gives ABC, "C-"
// gives CDE. A range may run downwards, so "D-B" gives DCB. A word of colons alone names nothing
// and is no error. Length counts before colons are dropped: "A:-C:" has five bytes and passes,
// "A:-C::" has six and is refused although it would also strip to "A-C".
TEST_F(DriveWords, EveryFormOfWordWithFiveDrives) {
  const SpecCase cases[] = {
      {"C", "C", 0},       {"c", "C", 0},     {"C:", "C", 0},      {":c", "C", 0},        {"C::", "C", 0},
      {"-C", "ABC", 0},    {"-c:", "ABC", 0}, {":-C", "ABC", 0},   {"C-", "CDE", 0},      {"c:-", "CDE", 0},
      {"C-:", "CDE", 0},   {"B-D", "BCD", 0}, {"b:-d:", "BCD", 0}, {"B-:D", "BCD", 0},    {"D-B", "DCB", 0},
      {"C-C", "C", 0},     {"C-A", "CBA", 0}, {"-A", "A", 0},      {"E", "E", 0},         {"-B", "AB", 0},
      {"A:-C:", "ABC", 0}, {":", "", 0},      {"::", "", 0},       {":::::", "", 0},      {": :", "", 0},
      {"AB", "", 1},       {"A:B", "", 1},    {"A.", "", 1},       {"-", "", 1},          {"--", "", 1},
      {"A--", "", 1},      {"-A-", "", 1},    {"1", "", 1},        {"F", "", 1},          {"A-F", "", 1},
      {"F-A", "", 1},      {"-F", "", 1},     {"F-", "", 1},       {"A:-C::", "", 1},     {"::::::", "", 1},
      {"A,B", "", 1},      {"@", "", 1},      {sjis("Ａ"), "", 1}, {sjis("Ａ-C"), "", 1}, {"\x82", "", 1},
      {"\xff", "", 1},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed parsed = parse_line(c.line, 'E');
    EXPECT_EQ(parsed.drives, c.drives);
    EXPECT_EQ(parsed.error_flag, c.error_flag);
  }
}

// A drive already in the list is skipped and keeps its place: in "C A-D" the list starts with C,
// the range then adds A and B, passes over C and adds D, giving CABD. In "A B\nZ" the newline ends
// the line; had Z been read, the flag would be 1.
TEST_F(DriveWords, WordsKeepTheOrderOfTheirFirstNaming) {
  const SpecCase cases[] = {
      {"C A-D", "CABD", 0},
      {"a:-c: E -B", "ABCE", 0},
      {"A B A", "AB", 0},
      {"B A-C", "BAC", 0},
      {"  A   C  ", "AC", 0},
      {"A\tC", "AC", 0},
      {"A" + sjis("　") + "C", "AC", 0},
      // A bad word ends the parse; the drives before it stay.
      {"A B Z", "AB", 1},
      {"A F B", "A", 1},
      {"A B\nZ", "AB", 0},
      // More words than drives: every one is read, none is lost.
      {"A B C D E A B C D E A B C D E A B C D E A B C D E A B C D E E-A", "ABCDE", 0},
      {": :::: D", "D", 0},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed parsed = parse_line(c.line, 'E');
    EXPECT_EQ(parsed.drives, c.drives);
    EXPECT_EQ(parsed.error_flag, c.error_flag);
  }
}

TEST_F(DriveWords, LongestLineFillsTheWordTableWithoutOverflow) {
  // 65 one-byte words: the most that 129 bytes can hold.
  std::string line;
  // The first word takes one byte and the other 64 take two each with their blank: 1 + 64 * 2 =
  // 129.
  for (int i = 0; i < 65; ++i) line += i == 0 ? "B" : " A";
  ASSERT_EQ(line.size(), 129u);
  char buffer[DRIVE_LINE_SIZE];
  copy_text(buffer, line.c_str());
  // The result is one past the last word's index. Words are counted from 1, so 65 of them end at
  // index 65 and the result is 66.
  EXPECT_EQ(cut_drive_words(buffer), 66);
  EXPECT_STREQ(g_state.drive_tokens[65], "A");
  g_state.drive_list[0] = DRIVE_END;
  int16_t error_flag = -1;
  parse_drive_spec(66, 'B', &error_flag);
  EXPECT_EQ(error_flag, 0);
  EXPECT_EQ(drive_letters(), "BA");
}

// With E as the highest drive, "d-" gives D and E, "b" adds B, and "a-c" adds A and C around the B
// already there: DEBAC.
TEST_F(DriveWords, ParsingTheSameWordsAgainChangesNothing) {
  char line[DRIVE_LINE_SIZE];
  copy_text(line, "d- b a-c");
  int16_t word_end = cut_drive_words(line);
  g_state.drive_list[0] = DRIVE_END;
  int16_t error_flag = -1;
  parse_drive_spec(word_end, 'E', &error_flag);
  ASSERT_EQ(drive_letters(), "DEBAC");
  // The list is deliberately not emptied here, so each drive is met as a duplicate and must be
  // skipped.
  parse_drive_spec(word_end, 'E', &error_flag);
  EXPECT_EQ(drive_letters(), "DEBAC");
  EXPECT_EQ(error_flag, 0);
}

// Each saved letter becomes a word of its own, so punctuation loses its meaning as part of a
// range: "A-" turns into the words "A" and "-", and the lone "-" is an error after A was added. As
// one word it would have meant A to E.
TEST_F(DriveWords, SavedLettersBecomeOneWordEach) {
  std::string alphabet;
  for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
  struct Case {
    std::string saved;
    char highest;
    int16_t fits;
    // May point into alphabet, which therefore must stay unchanged while the cases are in use.
    const char* drives;
    int16_t error_flag;
  };
  const Case cases[] = {
      {"ACE", 'E', 0, "ACE", 0},
      {"EA", 'E', 0, "EA", 0},
      {alphabet, 'Z', 0, alphabet.c_str(), 0},
      {"ACF", 'E', 0, "AC", 1},
      {"A-", 'E', 0, "A", 1},
      {"A" + std::string(63, 'B'), 'E', 0, "AB", 0},
      {"A" + std::string(64, 'B'), 'E', -1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    char line[DRIVE_LINE_SIZE];
    EXPECT_EQ(saved_letters_to_line(c.saved.c_str(), line), c.fits);
    // 65 letters would need 130 bytes, one more than the longest line of 129. The refusal must
    // leave an empty string in line, and the parse results of such a case are not looked at.
    if (c.fits != 0) {
      EXPECT_STREQ(line, "");
      continue;
    }
    // A letter and its blank take two bytes, so 64 letters give 128.
    EXPECT_EQ(std::string(line).size(), 2 * c.saved.size());
    Parsed parsed = parse_line(line, c.highest);
    EXPECT_EQ(parsed.drives, c.drives);
    EXPECT_EQ(parsed.error_flag, c.error_flag);
  }
}

// The test does not fold case: 'a' is above 'E' and counts as bad, so a letter has to be put in
// upper case before it is tested.
TEST_F(DriveWords, LetterTestComparesSignedBytes) {
  const std::tuple<char, char, bool> cases[] = {
      {'A', 'E', false}, {'E', 'E', false},   {'F', 'E', true},    {'@', 'E', true},  {'a', 'E', true},
      {'Z', 'Z', false}, {'\x80', 'Z', true}, {'\xff', 'Z', true}, {'A', 'A', false}, {'B', 'A', true},
  };
  for (const auto& [letter, highest, bad] : cases) {
    // The cast makes the trace show 255 for '\xff' instead of a negative number.
    SCOPED_TRACE(std::to_string(static_cast<unsigned char>(letter)) + " up to " + highest);
    EXPECT_EQ(drive_letter_bad(letter, highest), bad);
  }
}

// Colons go wherever they stand, and a word made only of them becomes empty. The two bytes 0x82
// 0x60 form one Shift_JIS character and must come through unaltered.
TEST_F(DriveWords, StripColonsUpper) {
  const std::pair<const char*, const char*> cases[] = {
      {"a:-c:", "A-C"}, {":::", ""}, {"b", "B"}, {"\x82\x60:", "\x82\x60"}, {"z-", "Z-"},
  };
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word);
    char out[80];
    strip_colons_upper(word, out);
    EXPECT_STREQ(out, expected);
  }
}

TEST_F(DriveWords, KeptListComesBackWholeWithItsEndMark) {
  int8_t kept[DRIVE_SLOTS + 1];
  // 0x55 is positive, so a slot that was never written cannot pass for an end mark.
  std::memset(kept, 0x55, sizeof kept);
  add_drive_range('Z', 'A');
  ASSERT_EQ(drive_list_length(), 26);
  keep_drive_list(DRIVE_LIST_TO_BUFFER, kept);
  EXPECT_EQ(kept[0], 25);
  EXPECT_EQ(kept[25], 0);
  EXPECT_EQ(kept[26], DRIVE_END);

  // Replaces the full list by a single drive, so that a restore which did nothing would show as a
  // length of 1.
  g_state.drive_list[0] = DRIVE_END;
  add_drive('C');
  keep_drive_list(DRIVE_LIST_FROM_BUFFER, kept);
  EXPECT_EQ(drive_list_length(), 26);
  EXPECT_EQ(g_state.drive_list[26], DRIVE_END);

  // Any negative byte ends a list; 0xFF is written behind what was copied.
  int8_t short_list[DRIVE_SLOTS + 1] = {2, 0, -7, 4};
  // Copying stops at -7, so the 4 behind it is not taken. Slot 2 still held 23 (X) from the full
  // list, and without a new end mark there the old drives would follow "CA".
  keep_drive_list(DRIVE_LIST_FROM_BUFFER, short_list);
  EXPECT_EQ(drive_letters(), "CA");
  EXPECT_EQ(g_state.drive_list[2], DRIVE_END);
}

}  // namespace
