// TITLE.DAT on a temporary drive: counting, loading, the lookup of an
// entry's comment, and the report of lines without a separator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/state.h"
#include "platform/testing.h"
#include "support/temp_drives.h"
#include "titles/catalogue.h"
#include "titles/title_lookup.h"

namespace {

constexpr const char CATALOGUE_PATH[] = "A:\\LOGO\\TITLE.DAT";

// Shift-JIS of the texts the tests use.
const std::string SQUARE_COMMENT =
    "\x90\xB3\x95\xFB\x8C\x60\x82\xF0\x82\xA9\x82\xAB\x82\xDC\x82\xB7";  // 正方形をかきます
const std::string SPIRAL_COMMENT = "\x82\xA4\x82\xB8\x82\xDC\x82\xAB\x82\xE0\x82\xE6\x82\xA4";  // うずまきもよう
const std::string TREE_COMMENT = "\x96\xD8\x82\xF0\x82\xA9\x82\xAD";                            // 木をかく
const std::string FULL_WIDTH_SPACE = "\x81\x40";
const std::string KAME = "\x8B\x54";  // 亀 (its trail byte is the code of "T")
const std::string DI = "\x83\x61";    // ヂ (its trail byte is the code of "a")

// An answer of find_comment; nullopt for none.
using Comment = std::optional<std::string>;

Comment lookup(const char* path) {
  const char* comment = find_comment(path);
  return comment != nullptr ? Comment(comment) : std::nullopt;
}

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_global_state();
    test_platform::use_test_console();
    test_platform::reset_keyboard();
    drives_.dir("A/LOGO");
    drives_.map('A', "A");
  }

  // Writes TITLE.DAT and reads it the way start-up does.
  void load(const std::string& content, const char* path = CATALOGUE_PATH) {
    drives_.file("A/LOGO/TITLE.DAT", content);
    start_and_load(path);
  }

  // The program never frees the catalogue; the tests do, between loads.
  void TearDown() override { forget_catalogue(); }

  static void forget_catalogue() {
    free_titles();
    g_state.title_last = -1;
  }

  void start_and_load(const char* path) {
    forget_catalogue();
    drives_.start("A/LOGO");
    g_state.title_last = count_title_lines(path);
    if (g_state.title_last >= 0) {
      allocate_title_arrays(g_state.title_last);
      load_titles(path);
    } else {
      allocate_title_arrays(0);
    }
  }

  TempDrives drives_;
};

TEST_F(CatalogueTest, CountIsReadsOfAtMost127BytesMinusOne) {
  struct Row {
    const char* name;
    std::string content;
    int expected;
  };
  const std::vector<Row> rows = {
      {"empty file", "", -1},
      {"one line", "FOO bar\n", 0},
      {"last line without line feed", "FOO bar\nBAZ qux", 1},
      {"blank lines count", "\n\nFOO bar\n\n", 3},
      {"CR LF endings", "FOO bar\r\nBAZ qux\r\n", 1},
      {"126 bytes and line feed: one read", std::string(126, 'x') + "\n", 0},
      // 127 bytes fill the buffer; the line feed is a read of its own.
      {"127 bytes and line feed: two reads", std::string(127, 'x') + "\n", 1},
      {"200-byte line: two pieces", std::string(200, 'x') + "\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drives_.file("A/LOGO/TITLE.DAT", row.content);
    drives_.start("A/LOGO");
    EXPECT_EQ(count_title_lines(CATALOGUE_PATH), row.expected);
  }
}

TEST_F(CatalogueTest, MissingOrEmptyFileGivesNoCatalogueAndNoOutput) {
  start_and_load(CATALOGUE_PATH);
  EXPECT_EQ(g_state.title_last, -1);
  EXPECT_EQ(lookup("A:\\LOGO\\FOO.LG"), std::nullopt);

  load("");
  EXPECT_EQ(g_state.title_last, -1);
  EXPECT_EQ(lookup("FOO.LG"), std::nullopt);
  EXPECT_EQ(test_platform::bytes(), "");
}

// Under the sanitizers a first catalogue that is not freed is a leak.
TEST_F(CatalogueTest, ASecondCatalogueReplacesTheFirst) {
  load("FOO first\nBAZ kept\n");
  drives_.file("A/LOGO/TITLE.DAT", "BAR second\n");
  g_state.title_last = count_title_lines(CATALOGUE_PATH);
  allocate_title_arrays(g_state.title_last);
  load_titles(CATALOGUE_PATH);
  EXPECT_EQ(lookup("BAR.LG"), "second");
  EXPECT_EQ(lookup("FOO.LG"), std::nullopt);
  EXPECT_EQ(lookup("BAZ.LG"), std::nullopt);
}

TEST_F(CatalogueTest, LinesAreStoredByLineNumber) {
  struct Line {
    std::string name;
    std::string comment;
  };
  struct Row {
    const char* name;
    std::string content;
    std::vector<std::optional<Line>> expected;  // nullopt: a blank line's empty slot
  };
  const std::string comment80 = std::string(40, 'c') + std::string(40, 'd');
  // 127 bytes of the first piece: name, blank, 118 bytes of comment; the
  // second piece is the rest of the 200-byte line, parsed on its own.
  const std::string piece1 = "LONG " + std::string(118, 'p') + "qqqq";
  const std::string piece2 = "REST tail" + std::string(64, 'r');
  const std::vector<Row> rows = {
      {"example catalogue",
       "SQUARE.LG  " + SQUARE_COMMENT + "\r\nspiral" + FULL_WIDTH_SPACE + SPIRAL_COMMENT + "\r\nTREE\t" + TREE_COMMENT +
           "\r\n",
       {Line{"SQUARE.LG", SQUARE_COMMENT}, Line{"SPIRAL", SPIRAL_COMMENT}, Line{"TREE", TREE_COMMENT}}},
      {"blank lines leave empty slots",
       "\nFOO one\n\nBAR two",
       {std::nullopt, Line{"FOO", "one"}, std::nullopt, Line{"BAR", "two"}}},
      {"mixed blanks after the name are skipped, inner tabs folded",
       "FOO \t" + FULL_WIDTH_SPACE + " a\tb" + FULL_WIDTH_SPACE + "c\n",
       {Line{"FOO", "a b  c"}}},
      {"line of blanks only: empty name and comment", "   \n", {Line{"", ""}}},
      {"blanks after the name only: empty comment", "FOO\t\n", {Line{"FOO", ""}}},
      {"leading blank: empty name", " comment\n", {Line{"", "comment"}}},
      {"double-byte name keeps its bytes", DI + "kame" + KAME + ".lg x\n", {Line{DI + "KAME" + KAME + ".LG", "x"}}},
      {"80-byte comment keeps 76", "FOO " + comment80 + "\n", {Line{"FOO", comment80.substr(0, 76)}}},
      {"76-byte comment kept whole", "FOO " + comment80.substr(0, 76) + "\n", {Line{"FOO", comment80.substr(0, 76)}}},
      {"200-byte line becomes two lines",
       piece1 + piece2 + "\n",
       {Line{"LONG", std::string(76, 'p')}, Line{"REST", "tail" + std::string(64, 'r')}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    load(row.content);
    ASSERT_EQ(g_state.title_last, static_cast<int>(row.expected.size()) - 1);
    for (size_t i = 0; i < row.expected.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      if (!row.expected[i]) {
        EXPECT_EQ(g_state.title_names[i], nullptr);
        EXPECT_EQ(g_state.title_comments[i], nullptr);
        continue;
      }
      ASSERT_NE(g_state.title_names[i], nullptr);
      ASSERT_NE(g_state.title_comments[i], nullptr);
      EXPECT_EQ(std::string(g_state.title_names[i]), row.expected[i]->name);
      EXPECT_EQ(std::string(g_state.title_comments[i]), row.expected[i]->comment);
    }
  }
  EXPECT_EQ(test_platform::bytes(), "");
}

TEST_F(CatalogueTest, CommentIsFoundByFileNameWithoutExtension) {
  struct Row {
    const char* name;
    std::string content;
    std::string path;
    Comment expected;
  };
  const std::string example = "SQUARE.LG  " + SQUARE_COMMENT + "\nspiral" + FULL_WIDTH_SPACE + SPIRAL_COMMENT +
                              "\nTREE\t" + TREE_COMMENT + "\n";
  const std::vector<Row> rows = {
      {"example: name with extension", example, "A:\\LOGO\\SQUARE.LG", SQUARE_COMMENT},
      {"example: lower-case name, full-width separator", example, "A:\\LOGO\\SPIRAL.LG", SPIRAL_COMMENT},
      {"example: tab separator", example, "TREE.LG", TREE_COMMENT},
      {"example: no such line", example, "A:\\LOGO\\CIRCLE.LG", std::nullopt},
      {"CR LF and LF read alike", "FOO.LG  one\r\n", "FOO.LG", "one"},
      {"lower-case catalogue name", "foo.lg  comment\n", "A:\\FOO.LG", "comment"},
      {"catalogue name without extension", "FOO comment\n", "A:\\FOO.LG", "comment"},
      {"other extension in the catalogue", "foo.txt comment\n", "A:\\FOO.LG", "comment"},
      {"catalogue side cut at its last dot", "A.B comment\n", "A:\\A.LG", "comment"},
      {"entry side cut at its first dot", "A.B.LG comment\n", "A:\\A.B.LG", std::nullopt},
      {"catalogue name whose only dot is first stays whole", ".LG comment\n", "A:\\.LG", std::nullopt},
      {"bare entry name", "FOO comment\n", "FOO.LG", "comment"},
      {"slash separator", "FOO comment\n", "A:/LOGO/FOO.LG", "comment"},
      {"drive and name only", "FOO comment\n", "C:FOO.LG", "comment"},
      {"line feed at the end of the path", "FOO comment\n", "A:\\FOO.LG\n", "comment"},
      {"dot in a directory name is not the name's", "FOO comment\n", "A:\\LOGO.DIR\\FOO", "comment"},
      {"entry without extension", "FOO comment\n", "A:\\FOO", "comment"},
      {"comparison is exact: lower-case entry", "FOO comment\n", "a:\\foo.lg", std::nullopt},
      {"prefix is no match", "FOOBAR comment\n", "A:\\FOO.LG", std::nullopt},
      {"double-byte name", DI + "kame" + KAME + ".lg x\n", "A:\\" + DI + "KAME" + KAME + ".LG", "x"},
      {"first of two equal names wins", "FOO first\nfoo.lg second\n", "A:\\FOO.LG", "first"},
      {"blank lines are passed over", "\n\nFOO third\n", "A:\\FOO.LG", "third"},
      {"empty name matches an empty key", " nameless\n", "A:\\.LG", "nameless"},
      {"empty name matches no other key", " nameless\n", "A:\\FOO.LG", std::nullopt},
      // ソ is 0x83 0x5C: its trail byte is no backslash.
      {"trail byte 0x5C is part of the key", "\x83\x5C comment\n", "A:\\\x83\x5C.LG", "comment"},
      {"trail byte 0x5C inside a name", "\x95\x5C\x8E\xA6 shown\n", "C:\\LOGO\\\x95\x5C\x8E\xA6.LG", "shown"},
      {"trail byte 0x5C in the directory", "KAME turtle\n", "A:\\\x83\x5C\\KAME.LG", "turtle"},
      {"empty path", "FOO comment\n", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    load(row.content);
    EXPECT_EQ(lookup(row.path.c_str()), row.expected);
  }
}

TEST_F(CatalogueTest, CatalogueIsReadByEveryFormOfItsPath) {
  struct Row {
    const char* name;
    const char* path;
  };
  // The forms the start-up builds from PIKOTLIB; A:\LOGO is current.
  const std::vector<Row> rows = {
      {"unset or empty: current directory", "TITLE.DAT"},
      {"backslashes", "A:\\LOGO\\TITLE.DAT"},
      {"slashes", "A:/LOGO/TITLE.DAT"},
      {"lower case", "a:\\logo\\title.dat"},
      {"root of the drive", "A:\\TITLE.DAT"},
  };
  drives_.file("A/TITLE.DAT", "FOO comment\n");
  drives_.file("A/LOGO/TITLE.DAT", "FOO comment\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_and_load(row.path);
    EXPECT_EQ(g_state.title_last, 0);
    EXPECT_EQ(lookup("A:\\LOGO\\FOO.LG"), "comment");
  }
}

// The screen at the program's end, written to standard error so that a
// death test can match it: its rows without trailing blanks, the bells
// rung and the colour of the top-left cell.
void dump_screen_at_exit() {
  const ScreenModel& screen = test_platform::screen();
  std::string rows;
  std::string pending_blank_rows;
  for (int row = 0; row < ScreenModel::ROWS; ++row) {
    std::string text = screen.row_utf8(row);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty()) {
      pending_blank_rows += "\n";
      continue;
    }
    rows += pending_blank_rows + text + "\n";
    pending_blank_rows.clear();
  }
  std::fprintf(stderr, "screen:\n%send\nbells=%d colour=%d\n", rows.c_str(), screen.bell_count(),
               screen.cell(0, 0).color);
}

// Matches a text that holds the given text.
class ContainsText : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit ContainsText(std::string part) : part_(std::move(part)) {}
  bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener*) const override {
    return text.find(part_) != std::string::npos;
  }
  void DescribeTo(std::ostream* os) const override { *os << "contains \"" << part_ << "\""; }

 private:
  std::string part_;
};

::testing::Matcher<const std::string&> contains_text(const std::string& part) {
  return ::testing::MakeMatcher(new ContainsText(part));
}

TEST_F(CatalogueTest, LinesWithoutSeparatorAreReportedAndEndTheProgram) {
  struct Row {
    const char* name;
    std::string content;
    std::string screen;  // the report, row by row (UTF-8)
    int bells;           // one per bad line, one from the fatal stop
  };
  const std::string heading = "次の行はファイル名とコメント文の区切りがありません。\n\n";
  std::string twelve_lines = "SQUARE a\n\nCIRCLE\n";
  for (int line = 4; line <= 11; ++line) twelve_lines += "\n";
  twelve_lines += "box.lg\r\nTREE b\n";
  const std::vector<Row> rows = {
      {"one-line catalogue", "CIRCLE", heading + "  1 行目 ＝ CIRCLE\n", 2},
      {"blank lines raise the numbers; the whole file is read", twelve_lines,
       heading + "  3 行目 ＝ CIRCLE\n 12 行目 ＝ box.lg\n", 3},
      {"second piece of a long line without blank", "LONG " + std::string(122, 'p') + std::string(40, 'q') + "\n",
       heading + "  2 行目 ＝ " + std::string(40, 'q') + "\n", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EXIT(
        {
          std::atexit(dump_screen_at_exit);
          load(row.content);
        },
        ::testing::ExitedWithCode(1),
        contains_text("screen:\n" + row.screen + "end\nbells=" + std::to_string(row.bells) + " colour=33\n"));
  }
}

// A lead byte as the last byte of a line has no trail byte: the name scan
// takes it as one byte, so the line has no separator. Bytes left in the
// buffer by a longer earlier line must not be read as the rest of the line.
TEST_F(CatalogueTest, LeadByteAtTheEndOfALineEndsTheName) {
  struct Row {
    const char* name;
    std::string content;
    std::string report;  // start of the row that reports the line
  };
  const std::vector<Row> rows = {
      {"last line without line feed, after a longer line", "AB  ZZZZ\nX\x82", "  2 行目 ＝ X"},
      {"line with line feed", "X\x82\n", "  1 行目 ＝ X"},
      {"127-byte piece cut inside a character", std::string(126, 'y') + "\x82\xA0 rest\n", "  1 行目 ＝ yyy"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EXIT(
        {
          std::atexit(dump_screen_at_exit);
          load(row.content);
        },
        ::testing::ExitedWithCode(1), contains_text(row.report));
  }
}

TEST_F(CatalogueTest, LeadByteAtTheEndOfAPieceLeavesTheNextPieceItsOwnLine) {
  // The first piece has a blank, so nothing is reported; the trail byte of
  // the cut character begins the second piece.
  load("N " + std::string(124, 'c') +
       "\x82\xA0"
       "xx more\n");
  ASSERT_EQ(g_state.title_last, 1);
  EXPECT_EQ(std::string(g_state.title_names[0]), "N");
  EXPECT_EQ(std::string(g_state.title_comments[0]), std::string(76, 'c'));
  EXPECT_EQ(std::string(g_state.title_names[1]), "\xA0XX");
  EXPECT_EQ(std::string(g_state.title_comments[1]), "more");
}

// The comment keeps its first 76 bytes; the rest of its line stays beside
// it for the side pane, so that the comment can be shown whole, a
// double-byte character cut at byte 76 made whole again.
TEST_F(CatalogueTest, TheRestOfALongCommentIsKeptBesideIt) {
  const std::string comment = std::string(75, 'c') + "\x82\xA0" + "tail";
  load("LONG " + comment + "\nSHORT short one\n");
  const char* kept = find_comment("LONG.LG");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::string(kept), std::string(75, 'c') + "\x82");
  EXPECT_EQ(std::string(kept) + comment_rest(kept), comment);
  const char* short_one = find_comment("SHORT.LG");
  ASSERT_NE(short_one, nullptr);
  EXPECT_EQ(std::string(comment_rest(short_one)), "");
}

// The same catalogue as a PC-98 editor writes it (Shift-JIS, CR LF) and as
// Linux and Windows editors write it (UTF-8, LF or CR LF, a byte-order mark
// or not): the same names and comments.
TEST_F(CatalogueTest, ShiftJisAndUtf8CataloguesShowTheSameComments) {
  struct Row {
    const char* name;
    std::string content;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Row> rows = {
      {"Shift-JIS, CR LF", "SQUARE.LG  " + SQUARE_COMMENT + "\r\nspiral" + FULL_WIDTH_SPACE + SPIRAL_COMMENT +
                               "\r\nTREE\t" + TREE_COMMENT + "\r\n"},
      {"UTF-8, LF", "SQUARE.LG  正方形をかきます\nspiral　うずまきもよう\nTREE\t木をかく\n"},
      {"UTF-8, LF, no line feed at the end", "SQUARE.LG  正方形をかきます\nspiral　うずまきもよう\nTREE\t木をかく"},
      {"UTF-8 with a byte-order mark, CR LF",
       bom + "SQUARE.LG  正方形をかきます\r\nspiral　うずまきもよう\r\nTREE\t木をかく\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    load(row.content);
    ASSERT_EQ(g_state.title_last, 2);
    EXPECT_EQ(lookup("A:\\LOGO\\SQUARE.LG"), SQUARE_COMMENT);
    EXPECT_EQ(lookup("A:\\LOGO\\SPIRAL.LG"), SPIRAL_COMMENT);
    EXPECT_EQ(lookup("A:\\LOGO\\TREE.LG"), TREE_COMMENT);
  }
  EXPECT_EQ(test_platform::bytes(), "");
}

TEST_F(CatalogueTest, Utf8CatalogueIsReadAsItsShiftJisForm) {
  struct Row {
    const char* name;
    std::string content;
    std::string first_name;
    std::string first_comment;
    int last;
  };
  const std::string geta = "\x81\xAC";
  // 60 kanji: 180 bytes of UTF-8, 120 of Shift-JIS; with "LONG " the
  // Shift-JIS line is 125 bytes and one piece, as in a Shift-JIS catalogue.
  std::string kanji_utf8;
  std::string kanji_sjis;
  for (int i = 0; i < 60; ++i) {
    kanji_utf8 += "木";
    kanji_sjis += "\x96\xD8";
  }
  const std::vector<Row> rows = {
      {"a character Shift-JIS lacks is the geta mark", "KAME 亀😀です\n", "KAME", KAME + geta + "\x82\xC5\x82\xB7", 0},
      {"a byte-order mark before ASCII only",
       "\xEF\xBB\xBF"
       "FOO bar\n",
       "FOO", "bar", 0},
      {"a byte-order mark, then a byte that is no UTF-8",
       "\xEF\xBB\xBF"
       "FOO b\xFFr\n",
       "FOO", "b" + geta + "r", 0},
      {"the limits count Shift-JIS bytes", "LONG " + kanji_utf8 + "\n", "LONG", kanji_sjis.substr(0, 76), 0},
      {"a Shift-JIS line longer than 127 bytes is two lines", "LONG " + kanji_utf8 + "木TAIL x\n", "LONG",
       kanji_sjis.substr(0, 76), 1},
      {"no UTF-8 beyond ASCII: Shift-JIS as it is", "FOO " + TREE_COMMENT + "\n", "FOO", TREE_COMMENT, 0},
      {"a name in UTF-8 is raised and kept in Shift-JIS", "かめ.lg x\n", "\x82\xA9\x82\xDF.LG", "x", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    load(row.content);
    ASSERT_EQ(g_state.title_last, row.last);
    EXPECT_EQ(std::string(g_state.title_names[0]), row.first_name);
    EXPECT_EQ(std::string(g_state.title_comments[0]), row.first_comment);
  }
}

}  // namespace
