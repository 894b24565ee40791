/*
 * Checks how a typed or saved directory text becomes a list of files, or is refused. The syntax
 * check, the removal of parent references and the building of the candidate path are first tested
 * alone on plain buffers; the later tests go through list_directory by way of the fixture's run().
 * Lines and keys have to be queued before run() in the order in which the prompt and the message
 * screens read them. The outcome is spread over g_state, the current directories of the drives,
 * the fixture's indexes and the recorded screens. A refused text must leave the earlier list and
 * current directory in force.
 */
#include "sources/chosen_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/state.h"
#include "common/text.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "source_test_support.h"
#include "support/temp_drives.h"

namespace {

// The codes are 0 for a good text, 1 for a name over 8 bytes, 2 for an extension over 3 bytes and
// 3 for a text over 64 bytes.
struct SyntaxCase {
  const char* text;
  int16_t code;
  const char* after;  // the text as the error screen shows it
};

TEST(CheckDirectorySyntax, FirstFailingPartDecides) {
  const std::string at_limit = "\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
  ASSERT_EQ(at_limit.size(), 64u);
  // The 11 bytes in front and 54 of at_limit make 65, one over the limit, and the first name is
  // too long as well.
  const std::string over = "\\ABCDEFGHIJ" + at_limit.substr(0, 54);
  ASSERT_EQ(over.size(), 65u);
  const std::string over_cut = over.substr(0, 64) + "...";
  // Parts are judged from left to right, each name before its extension: a:\abcdefghi.abcd gives
  // 1, but a:\ab.abcd\abcdefghi gives 2, because the bad extension stands in front of the long
  // name. A drive prefix does not count towards the 8 bytes.
  const SyntaxCase cases[] = {
      {"A:\\LOGO\\WORK", 0, "A:\\LOGO\\WORK"},
      {"abcdefgh", 0, "abcdefgh"},
      {"abcdefghi", 1, "abcdefghi"},
      {"a:abcdefgh", 0, "a:abcdefgh"},
      {"a:abcdefghi", 1, "a:abcdefghi"},
      {"\\logo\\abcdefghi\\x", 1, "\\logo\\abcdefghi\\x"},
      {"a.abc", 0, "a.abc"},
      {"logo\\a.abcd", 2, "logo\\a.abcd"},
      {"a:\\abcdefghi.abcd", 1, "a:\\abcdefghi.abcd"},
      {"a:\\ab.abcd\\abcdefghi", 2, "a:\\ab.abcd\\abcdefghi"},
      {"a.b.abcd", 2, "a.b.abcd"},
      {"..\\logo", 0, "..\\logo"},
      // Bytes are counted: five double-byte characters are 10 half-width columns.
      {"\x93\xfa\x96\x7b\x8c\xea\x82\xa9\x82\xc8", 1, "\x93\xfa\x96\x7b\x8c\xea\x82\xa9\x82\xc8"},
      {"\x93\xfa\x96\x7b\x8c\xea\x82\xa9", 0, "\x93\xfa\x96\x7b\x8c\xea\x82\xa9"},
      // The trail byte 0x5C of 表 and 能 splits no name: 表能表能表 is 10 bytes.
      {"\x95\x5c\x94\x5c\x95\x5c\x94\x5c\x95\x5c", 1, "\x95\x5c\x94\x5c\x95\x5c\x94\x5c\x95\x5c"},
      {at_limit.c_str(), 0, at_limit.c_str()},
      // The length test comes first, even with a name too long in front.
      {over.c_str(), 3, over_cut.c_str()},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.text);
    char text[DIRECTORY_LINE_SIZE];
    // The check works on a writable copy, since it shortens an over-long text in place to 64 bytes
    // and three dots.
    copy_text(text, c.text);
    EXPECT_EQ(check_directory_syntax(text), c.code);
    EXPECT_STREQ(text, c.after);
  }
}

TEST(CollapseParentRefs, CutsNamesFollowedByTwoDots) {
  const std::pair<const char*, const char*> cases[] = {
      {"A:\\logo\\work\\..\\", "A:\\logo\\"},
      {"A:\\a\\b\\..\\..\\c\\", "A:\\c\\"},
      {"A:\\logo\\..", "A:\\"},
      {"A:\\..\\logo", "A:\\..\\logo"},
      {"A:\\logo\\..x", "A:x"},
      {"A:\\LOGO\\work\\..\\games", "A:\\LOGO\\games"},
      {"A:\\logo\\.\\work", "A:\\logo\\.\\work"},
      {"A:\\logo\\work", "A:\\logo\\work"},
      {"A:\\", "A:\\"},
      {"A:\\a\\..\\b\\..\\", "A:\\"},
      // 表 and ソ end in the byte 0x5C, which is no separator.
      {"A:\\\x95\x5c\\..\\x", "A:\\x"},
      {"A:\\\x83\x5c\x95\x5c\\w\\..\\", "A:\\\x83\x5c\x95\x5c\\"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    char text[DIRECTORY_LINE_SIZE];
    copy_text(text, path);
    collapse_parent_refs(text);
    EXPECT_STREQ(text, expected);
  }
}

// Drives A (current, \LOGO current on it), B (\TOOLS current) and C; D
// lies below the highest letter but is not mapped.
class SpecifiedDirectory : public ::testing::Test {
 protected:
  void TearDown() override { release_source_test(); }

  void SetUp() override {
    reset_source_test();
    drives.file("A/LOGO/KAME.LG");
    drives.file("A/LOGO/WORK/SQUARE.LG");
    drives.file("A/LOGO/WORK/STAR.LG");
    drives.file("A/LOGO/WORK/STARTUP.LG");
    drives.dir("A/LOGO/GAMES");
    drives.dir("A/EMPTY");
    drives.dir("A/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG");
    drives.file("B/TOOLS/PEN.LG");
    drives.file("C/LOGO/TREE.LG");
    drives.map('A', "A");
    drives.map('B', "B");
    drives.map('C', "C");
    drives.map('E', "E");
    drives.dir("E");
    drives.start("A/LOGO");
    // DOS keeps a current directory for each drive, so this sets the one on B while A stays the
    // current drive.
    ASSERT_EQ(dos_change_directory("B:\\TOOLS"), 0);
    // No list has been read yet, but a text without a drive takes its drive from here.
    copy_text(g_state.list_dir, "A:\\logo\\");
  }

  // The current drive and directory as a full path.
  static std::string place() {
    char dir[LINE_SIZE] = "";
    dos_get_current_directory(DOS_CURRENT_DRIVE, dir);
    return std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":\\" + dir;
  }

  // With null the text is asked for at the prompt; otherwise saved is used and nothing is typed.
  // The highlighted path is looked up before the call, while the old entries still stand, and is
  // empty when there is no list. The index returned is kept for the next call.
  int16_t run(const char* saved) {
    const char* highlighted = last_index >= 0 ? g_state.entry_paths[current_index] : "";
    current_index = list_directory(saved, &current_index, &page_last_slot, &last_index, highlighted);
    return current_index;
  }

  TempDrives drives;
  // These live on between calls of run(), so a second call finds the list of the first. A
  // last_index of -1 means that there is no list.
  int16_t current_index = 0;
  int16_t page_last_slot = -1;
  int16_t last_index = -1;
};

struct CandidateCase {
  int16_t source_mode;
  const char* list_dir;
  const char* drive_spec;
  const char* text;
  int16_t result;
  const char* candidate;
};

TEST_F(SpecifiedDirectory, CandidatePathForEveryFormOfText) {
  const std::string long_text(64, 'X');
  const CandidateCase cases[] = {
      {1, "A:\\logo\\", "", "b:", CANDIDATE_GOOD, "B:\\TOOLS"},
      {1, "A:\\logo\\", "", "B:", CANDIDATE_GOOD, "B:\\TOOLS"},
      {1, "A:\\logo\\", "", "c:", CANDIDATE_GOOD, "C:\\"},
      {0, "A:\\logo\\", "", "\\logo", CANDIDATE_GOOD, "A:\\logo"},
      {1, "C:\\logo\\", "A:", "\\logo", CANDIDATE_GOOD, "C:\\logo"},
      {2, "A:\\logo\\", "C:", "\\logo", CANDIDATE_GOOD, "C:\\logo"},
      {1, "A:\\logo\\", "", "work", CANDIDATE_GOOD, "A:\\LOGO\\work"},
      {1, "A:\\logo\\", "", "work\\..\\games", CANDIDATE_GOOD, "A:\\LOGO\\work\\..\\games"},
      {1, "B:\\", "", "work", CANDIDATE_GOOD, "B:\\TOOLS\\work"},
      {1, "C:\\", "", "work", CANDIDATE_GOOD, "C:\\work"},
      {1, "A:\\logo\\", "", "a:logo", CANDIDATE_GOOD, "a:logo"},
      {2, "A:\\logo\\", "C:", "b:\\tools", CANDIDATE_GOOD, "b:\\tools"},
      {2, "A:\\logo\\", "C:", "work", CANDIDATE_RELATIVE, "work"},
      // Drives that hold no directory to read: D is unmapped, Q beyond them all.
      {1, "A:\\logo\\", "", "d:", CANDIDATE_UNUSABLE, "D:\\"},
      {1, "A:\\logo\\", "", "q:\\logo", CANDIDATE_UNUSABLE, "q:\\logo"},
      {1, "A:\\logo\\", "", "1:\\logo", CANDIDATE_UNUSABLE, "1:\\logo"},
      {1, "D:\\", "", "\\logo", CANDIDATE_UNUSABLE, "D:\\logo"},
      {1, "D:\\", "", "work", CANDIDATE_UNUSABLE, "D:\\work"},
      // No drive at all: an empty list_dir (no list yet) or drive_spec.
      {1, "", "", "work", CANDIDATE_UNUSABLE, "\\work"},
      {2, "", "", "\\logo", CANDIDATE_UNUSABLE, "\\logo"},
  };
  for (const CandidateCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in source " + std::to_string(c.source_mode) + " on " + c.list_dir);
    g_state.source_mode = c.source_mode;
    copy_text(g_state.list_dir, c.list_dir);
    copy_text(g_state.drive_spec, c.drive_spec);
    char candidate[DIRECTORY_LINE_SIZE];
    EXPECT_EQ(build_candidate_path(c.text, candidate), c.result);
    // The candidate is filled in even when the result is not good.
    EXPECT_STREQ(candidate, c.candidate);
  }
}

TEST_F(SpecifiedDirectory, JoinPastTheCandidateBufferCannotBeMadeCurrent) {
  ASSERT_EQ(dos_change_directory("A:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG"), 0);
  g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
  const std::string text(64, 'X');
  char candidate[DIRECTORY_LINE_SIZE];
  EXPECT_EQ(build_candidate_path(text.c_str(), candidate), CANDIDATE_UNUSABLE);
  // The current directory has 65 bytes, so with a backslash and the 64 typed the join would need
  // 130. It is cut at 127, and a cut path must not pass for a usable one.
  EXPECT_EQ(std::strlen(candidate), 127u);
}

TEST_F(SpecifiedDirectory, TypedDirectoryIsListedAndBecomesCurrent) {
  // Blanks at both ends are dropped and slashes are taken as backslashes.
  test_platform::push_line("  A:/LOGO/WORK  ");
  EXPECT_EQ(run(nullptr), 0);
  EXPECT_EQ(g_state.source_mode, SOURCE_SPECIFIED_DIRECTORY);
  // list_dir is kept in lower case with a backslash at the end, while the entry paths below keep
  // the case of the typed text.
  EXPECT_STREQ(g_state.list_dir, "A:\\logo\\work\\");
  // WORK holds three files, but STARTUP.LG is left out of the list, so the last index is 1.
  ASSERT_EQ(last_index, 1);
  EXPECT_EQ(entry_path(0), "A:\\LOGO\\WORK\\SQUARE.LG");
  EXPECT_EQ(entry_path(1), "A:\\LOGO\\WORK\\STAR.LG");
  EXPECT_EQ(page_last_slot, 1);
  EXPECT_EQ(g_state.page_index, 0);
  EXPECT_EQ(g_state.cursor_col, 2);
  EXPECT_EQ(g_state.cursor_row, 5);
  EXPECT_EQ(place(), "A:\\LOGO\\WORK");
  // The prompt as it was shown, and the cursor hidden again after it.
  EXPECT_EQ(times_written("指定ディレクトリのピコタファイルを表示します。（中止はﾘﾀｰﾝ）"), 1);
  EXPECT_FALSE(test_platform::screen().cursor_visible());
}

TEST_F(SpecifiedDirectory, RelativeTextKeepsTheDriveDirectoryAsReported) {
  test_platform::push_line("work");
  run(nullptr);
  EXPECT_STREQ(g_state.list_dir, "A:\\logo\\work\\");
  ASSERT_EQ(last_index, 1);
  // LOGO comes from the drive's current directory as DOS reports it, work from the typed text.
  EXPECT_EQ(entry_path(0), "A:\\LOGO\\work\\SQUARE.LG");

  // From the directory just listed; the pair work\.. goes before the change.
  test_platform::push_line("..\\work\\..\\games");
  // GAMES holds no files, and load mode would refuse an empty directory.
  g_state.edit_mode = EDIT_MODE;
  run(nullptr);
  EXPECT_STREQ(g_state.list_dir, "A:\\logo\\games\\");
  EXPECT_EQ(place(), "A:\\LOGO\\GAMES");
}

TEST_F(SpecifiedDirectory, DriveAloneListsItsCurrentDirectory) {
  run("b:");
  EXPECT_STREQ(g_state.list_dir, "B:\\tools\\");
  ASSERT_EQ(last_index, 0);
  EXPECT_EQ(entry_path(0), "B:\\TOOLS\\PEN.LG");
}

TEST_F(SpecifiedDirectory, BlankAnswerOrEndOfInputBringsTheListBack) {
  run("A:\\logo\\work\\");
  // The second entry, so that an index brought back can be told from one reset to 0.
  current_index = 1;
  const std::string before = g_state.list_dir;
  // 81 40 is the full-width space of Shift-JIS and counts as blank too. For the null row nothing
  // is queued, so the prompt meets the end of input.
  for (const char* answer : {"", "   ", "\t", "\x81\x40\x81\x40", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(answer ? answer : "end of input");
    if (answer) test_platform::push_line(answer);
    EXPECT_EQ(run(nullptr), 1);
    EXPECT_EQ(last_index, 1);
    EXPECT_EQ(g_state.list_dir, before);
    EXPECT_EQ(place(), "A:\\LOGO\\WORK");
    EXPECT_EQ(test_platform::pending_input(), 0u);
  }
}

TEST_F(SpecifiedDirectory, SyntaxErrorScreenThenThePromptAgain) {
  struct Case {
    std::string typed;
    int code_column;
    const char* message;
    int bracket_column;
  };
  // The text is centred in 74 columns: both short ones have 12 bytes and start at 31, and the cut
  // one has 64 + 3 = 67, which gives 7 / 2 = 3. In the last row 62 blanks and 65 letters make 127
  // bytes.
  const Case cases[] = {
      {"a:\\abcdefghi", 13, "長過ぎるディレクトリ名があります。半角８文字以内です。", (74 - 12) / 2},
      {"a:\\logo.abcd", 17, "長過ぎる拡張子があります。半角３文字以内です。", (74 - 12) / 2},
      {" " + std::string(65, 'a') + " ", 11, "ディレクトリ指定の文字数が多過ぎます。半角64文字以内です。", 3},
      // The cut stays inside the line even behind a full line of blanks.
      {std::string(62, ' ') + std::string(65, 'a'), 11, "ディレクトリ指定の文字数が多過ぎます。半角64文字以内です。",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    reset_source_test();
    test_platform::push_line(c.typed);
    // The key leaves the error screen, and the empty line after it answers the second prompt and
    // so cancels. In the other order each read would meet the wrong kind of input.
    test_platform::push_keys({0x10});
    test_platform::push_line("");
    EXPECT_EQ(run(nullptr), 0);
    EXPECT_EQ(last_index, -1);
    EXPECT_EQ(test_platform::pending_input(), 0u);
    // The prompt came back after the error.
    EXPECT_EQ(times_written("ﾃﾞｨﾚｸﾄﾘ= "), 2);

    auto shown = screen_after(c.message);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bell_count(), 1);
    // The first character of the message is three bytes in UTF-8 but takes two columns on the
    // screen.
    EXPECT_EQ(shown->text_utf8(c.code_column, 2, 2), std::string(c.message).substr(0, 3));
    EXPECT_EQ(shown->cell(c.code_column, 2).color, 33);
    EXPECT_EQ(shown->text_utf8(c.bracket_column, 0, 2), "【");
    EXPECT_EQ(shown->text_utf8(26, 3, 28), "＜ 何かキーを押して下さい ＞");
  }
  // The over-long text is shown as its first 64 bytes and "...".
  auto shown = screen_after("ディレクトリ指定の文字数が多過ぎます。");
  ASSERT_NE(shown, nullptr);
  // Two columns for each bracket, and between them 64 letters and three dots.
  EXPECT_EQ(shown->text_utf8(3, 0, 2 + 67 + 2), "【" + std::string(64, 'a') + "...】");
}

TEST_F(SpecifiedDirectory, MissingDirectoryShowsTheBadPathScreen) {
  run("A:\\logo\\work\\");
  current_index = 1;
  test_platform::push_line("a:\\logo\\none");
  test_platform::push_keys({0x10});
  // The refusal gives back the index set above, along with the list and the current directory.
  EXPECT_EQ(run(nullptr), 1);
  EXPECT_STREQ(g_state.list_dir, "A:\\logo\\work\\");
  EXPECT_EQ(last_index, 1);
  EXPECT_EQ(place(), "A:\\LOGO\\WORK");

  auto shown = screen_after("パスの指定に誤りがあります。");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->bell_count(), 1);
  EXPECT_EQ(shown->text_utf8((74 - 12) / 2, 0, 16), "【a:\\logo\\none】");
  EXPECT_EQ(shown->cell((74 - 12) / 2, 0).color, 33);
  EXPECT_EQ(shown->text_utf8(26, 2, 28), "パスの指定に誤りがあります。");
}

TEST_F(SpecifiedDirectory, PathsThatCannotBeMadeCurrentAreRefused) {
  const std::string deep = "A:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
  const std::string over_list_dir = deep + "\\" + std::string(8, 'H') + "\\" + std::string(8, 'I');
  // In turn: an unmapped drive, a letter past the mapped ones, a drive that is no letter, dots
  // above the root, a file in place of a directory, and a path of 83 bytes.
  const char* texts[] = {"d:", "q:\\logo", "1:\\logo", "A:\\..\\logo", "A:\\logo\\kame.lg", over_list_dir.c_str()};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    reset_source_test();
    // Set again after the reset in each round, as SetUp does.
    copy_text(g_state.list_dir, "A:\\logo\\");
    test_platform::push_keys({0x10});
    EXPECT_EQ(run(text), 0);
    EXPECT_EQ(last_index, -1);
    // The mode changes only when a directory is accepted, so a refusal leaves the one set by the
    // reset.
    EXPECT_EQ(g_state.source_mode, SOURCE_START_DIRECTORY);
    EXPECT_EQ(times_written("パスの指定に誤りがあります。"), 1);
    EXPECT_EQ(place(), "A:\\LOGO");
  }
}

TEST_F(SpecifiedDirectory, RelativeTextRefusedInTheDriveSearch) {
  g_state.source_mode = SOURCE_SPECIFIED_DRIVES;
  copy_text(g_state.drive_spec, "C:");
  test_platform::push_line("logo");
  test_platform::push_keys({0x10});
  EXPECT_EQ(run(nullptr), 0);
  EXPECT_EQ(g_state.source_mode, SOURCE_SPECIFIED_DRIVES);
  auto shown = screen_after("「指定ドライブ」では、相対パスは指定出来ません。");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->bell_count(), 1);
  EXPECT_EQ(shown->text_utf8(17, 1, 2), "「");

  // A rooted text goes to the highlighted entry's drive.
  test_platform::push_line("\\logo");
  run(nullptr);
  // The refused text left the list empty, so no entry is highlighted and the drive comes from
  // drive_spec.
  EXPECT_STREQ(g_state.list_dir, "C:\\logo\\");
  EXPECT_EQ(entry_path(0), "C:\\logo\\TREE.LG");
}

TEST_F(SpecifiedDirectory, EmptyDirectoryRefusedInLoadModeListedInEditMode) {
  // Gives the refusal below a list and a current directory to go back to.
  run("A:\\logo\\work\\");
  test_platform::push_keys({0x10});
  run("A:\\EMPTY");
  EXPECT_STREQ(g_state.list_dir, "A:\\logo\\work\\");
  EXPECT_EQ(place(), "A:\\LOGO\\WORK");
  auto shown = screen_after("ピコタファイルはありません。");
  ASSERT_NE(shown, nullptr);
  // Unlike the error screens, this notice comes without a bell.
  EXPECT_EQ(shown->bell_count(), 0);
  EXPECT_EQ(shown->text_utf8((74 - 9) / 2, 0, 13), "【A:\\EMPTY\\】");

  g_state.edit_mode = EDIT_MODE;
  run("A:\\EMPTY");
  EXPECT_STREQ(g_state.list_dir, "A:\\empty\\");
  // Edit mode offers an entry for a new file, so even an empty directory has one line to choose.
  ASSERT_EQ(last_index, 0);
  EXPECT_EQ(entry_path(0).substr(entry_path(0).size() - 8), NEW_FILE_TEXT);
}

}  // namespace
