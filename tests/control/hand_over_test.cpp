// The hand-over file: what the reader makes of the files it may find in the
// start directory, the damaged-file notice, and the exact bytes the writer
// leaves on disk.
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "common/text.h"
#include "control/hand_over.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"
#include "support/temp_drives.h"

namespace {

// The same file under two names: this is the DOS path given to the code under test, HOST_FILE the
// path inside the temporary tree. The DOS path may use small letters for the LOGO directory.
constexpr const char HAND_OVER_PATH[] = "A:\\logo\\TEMP.$$$";
constexpr const char HOST_FILE[] = "A/LOGO/TEMP.$$$";
constexpr const char NOTICE_FIRST_LINE[] = "テンポラリ・ファイルに異常があります。";

// Drive A with the start directory A:\LOGO, the console in the screen model
// and one key waiting for the notice.
class HandOverFile : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }

  // A new tree, the global state and console reset, no key waiting.
  void fresh_start() {
    // State, console and keyboard outlive a single test, so each is reset here; table tests call
    // this again for every row that needs an untouched screen and tree.
    reset_global_state();
    test_platform::use_test_console();
    test_platform::reset_keyboard();
    tree_ = std::make_unique<TempDrives>();
    tree_->dir("A/LOGO");
    tree_->map('A', "A");
    tree_->start("A/LOGO");
  }

  // The reference is good until the next fresh_start, which replaces the tree.
  TempDrives& drives() { return *tree_; }

  // Reads 38 columns from column 22 of row 0: the line has 19 double-width characters.
  bool notice_shown() const { return test_platform::screen().text_utf8(22, 0, 38) == NOTICE_FIRST_LINE; }

  std::unique_ptr<TempDrives> tree_;
};

// One file content and what the reader must make of it. A record is two lines, each led by ';':
// the source digit, then the saved text.
struct ReadCase {
  const char* name;
  std::optional<std::string> content;  // none: there is no file
  int16_t source_mode;
  // Expected in picked_path. It can be filled even when the source falls back to 0, as in the row
  // with mode 5 and A:\w\.
  std::string saved_text;
  // Whether the notice appears. Falling back to source 0 is not enough: mode 5 with a saved text
  // counts as damaged, mode 5 without one does not.
  bool damaged;
};

// Longer than the reader's line buffer, and defined before READ_CASES because the table copies it
// during start-up.
const std::string LONG_TAIL(200, 'x');

// The overlong rows fix how a line is cut. ';' and 126 letters are kept of the second line; in the
// row hiding a ';', the first 127 characters end just before ";junk", so a reader that did not
// skip the rest would take "junk" as the saved text.
const ReadCase READ_CASES[] = {
    {"no file", std::nullopt, 0, "", false},
    {"source 0", ";0\r\n;\r\n", 0, "", false},
    {"source 1, CR LF", ";1\r\n;A:\\logo\\work\\\r\n", 1, "A:\\logo\\work\\", false},
    {"source 1, bare LF", ";1\n;A:\\logo\\work\\\n", 1, "A:\\logo\\work\\", false},
    {"source 2", ";2\r\n;AB\r\n", 2, "AB", false},
    {"with the startup procedure",
     ";1\r\n;A:\\logo\\work\\\r\nto startup\r\n   edit a:\\logo\\work\\BAR.LG\r\n"
     "   setfile a:\\logo\\work\\BAR.LG\r\nend\r\n",
     1, "A:\\logo\\work\\", false},
    {"only the digit after ';' counts", ";12\r\n;A:\\w\\\r\n", 1, "A:\\w\\", false},
    {"no digit", ";x\r\n;A:\\w\\\r\n", 0, "A:\\w\\", false},
    {"nothing after ';'", ";\r\n;A:\\w\\\r\n", 0, "A:\\w\\", false},
    {"mode above 2", ";5\r\n;A:\\w\\\r\n", 0, "A:\\w\\", true},
    {"mode above 2, no saved text", ";5\r\n;\r\n", 0, "", false},
    {"source 1 without saved text", ";1\r\n;\r\n", 0, "", false},
    {"source 0 ignores a saved text", ";0\r\n;A:\\logo\\\r\n", 0, "A:\\logo\\", false},
    {"line 1 without ';'", "to startup\r\n;A:\\w\\\r\n", 0, "A:\\w\\", false},
    {"line 2 without ';'", "to startup\r\nend\r\n", 0, "", true},
    {"empty second line", ";1\r\n\r\n;A:\\w\\\r\n", 0, "", true},
    {"empty file", "", 0, "", true},
    {"one line", ";1\r\n", 0, "", true},
    {"one line without line feed", ";2", 0, "", true},
    {"last line without line feed", ";2\r\n;AB", 2, "AB", false},
    {"overlong first line", ";1" + LONG_TAIL + "\r\n;A:\\w\\\r\n", 1, "A:\\w\\", false},
    // The rest of a cut first line must not pass for the second line.
    {"overlong first line hiding a ';'", ";1" + std::string(125, 'x') + ";junk\r\n;A:\\w\\\r\n", 1, "A:\\w\\", false},
    {"overlong second line", ";1\r\n;" + std::string(200, 'a') + "\r\n", 1, std::string(126, 'a'), false},
};

TEST_F(HandOverFile, ReaderTakesTheRecordOfEachFile) {
  for (const ReadCase& row : READ_CASES) {
    SCOPED_TRACE(row.name);
    fresh_start();
    // One key for every row, so the count left afterwards tells whether the notice consumed it.
    test_platform::push_keys({scan::enter});
    if (row.content) drives().file(HOST_FILE, *row.content);
    // Mode and buffer start with values no fresh run would have, so rows expecting 0 or an empty
    // text show that the reader sets both itself, even when there is no file.
    g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
    char picked_path[LINE_SIZE];
    copy_text(picked_path, "stale text of an earlier use");

    read_hand_over_file(HAND_OVER_PATH, picked_path);

    EXPECT_EQ(g_state.source_mode, row.source_mode);
    EXPECT_EQ(std::string(picked_path), row.saved_text);
    EXPECT_EQ(notice_shown(), row.damaged);
    EXPECT_EQ(test_platform::screen().bell_count(), row.damaged ? 1 : 0);
    // The notice waits for the key; otherwise it stays queued.
    EXPECT_EQ(test_platform::pending_input(), row.damaged ? 0u : 1u);
    if (row.content) {
      // Reading, damaged or not, must leave the file as it was.
      EXPECT_EQ(drives().read(HOST_FILE), *row.content);
    }
  }
}

TEST_F(HandOverFile, DamagedFileNoticeDrawsFrameAndYellowText) {
  struct NoticeCase {
    const char* name;
    int16_t edit_mode;
    // The frame follows edit_mode, 36 for load and 32 for edit, while the text is 33 in both.
    uint8_t frame_color;
  };
  const NoticeCase cases[] = {{"load mode", 0, 36}, {"edit mode", 1, 32}};
  for (const NoticeCase& row : cases) {
    SCOPED_TRACE(row.name);
    fresh_start();
    g_state.edit_mode = row.edit_mode;
    // The saved text is needed here: an invalid digit followed by an empty second line falls back
    // to source 0 without a notice.
    drives().file(HOST_FILE, ";9\r\n;A:\\w\\\r\n");
    char picked_path[LINE_SIZE];

    // No key is queued, so the notice's wait must also end when there is no input.
    read_hand_over_file(HAND_OVER_PATH, picked_path);

    const ScreenModel& screen = test_platform::screen();
    EXPECT_EQ(g_state.source_mode, SOURCE_START_DIRECTORY);
    // Cells are given as column, then row: these two are in the leftmost column, at rows 4 and 22.
    EXPECT_EQ(screen.cell(0, 4).color, row.frame_color);
    EXPECT_EQ(screen.cell(0, 22).color, row.frame_color);
    EXPECT_EQ(screen.text_utf8(22, 0, 38), NOTICE_FIRST_LINE);
    EXPECT_EQ(screen.text_utf8(21, 1, 40), "カレント・ディレクトリから読み込みます。");
    EXPECT_EQ(screen.text_utf8(26, 3, 28), "＜ 何かキーを押して下さい ＞");
    EXPECT_EQ(screen.cell(22, 0).color, 33);
    EXPECT_EQ(screen.cell(26, 3).color, 33);
    // The text colour is still in force after the notice returns.
    EXPECT_EQ(screen.color(), 33);
    EXPECT_EQ(screen.bell_count(), 1);
  }
}

// One call of the writer: the state it reads from g_state, its arguments and the exact bytes of
// the file.
struct WriteCase {
  const char* name;
  int16_t source_mode;
  // Written to the second line only for source 1. For source 0 that line is a bare ';' even though
  // list_dir is filled.
  const char* list_dir;
  // Drive numbers counted from A = 0, written as letters in the given order for source 2: {2, 0,
  // 25} gives CAZ.
  std::vector<int8_t> drives;
  int16_t with_startup;
  const char* verb;
  // Copied unchanged into both the verb line and the setfile line, blanks and double-byte
  // characters included.
  const char* picked_path;
  std::string expected;
};

const WriteCase WRITE_CASES[] = {
    {"RETURN, source 0",
     0,
     "A:\\logo\\",
     {},
     1,
     "load",
     "FOO.LG",
     ";0\r\n;\r\nto startup\r\n   load FOO.LG\r\n   setfile FOO.LG\r\nend\r\n"},
    {"RETURN, source 1",
     1,
     "A:\\logo\\work\\",
     {},
     1,
     "edit",
     "a:\\logo\\work\\BAR.LG",
     ";1\r\n;A:\\logo\\work\\\r\nto startup\r\n   edit a:\\logo\\work\\BAR.LG\r\n"
     "   setfile a:\\logo\\work\\BAR.LG\r\nend\r\n"},
    {"RETURN, source 2",
     2,
     "",
     {0, 1},
     1,
     "load",
     "A:\\LOGO\\FOO.LG",
     ";2\r\n;AB\r\nto startup\r\n   load A:\\LOGO\\FOO.LG\r\n   setfile A:\\LOGO\\FOO.LG\r\nend\r\n"},
    {"RETURN on the new-file entry",
     0,
     "A:\\logo\\",
     {},
     1,
     "edit",
     "A:\\logo\\memo.lg",
     ";0\r\n;\r\nto startup\r\n   edit A:\\logo\\memo.lg\r\n   setfile A:\\logo\\memo.lg\r\nend\r\n"},
    {"RETURN on the blank entry",
     0,
     "A:\\logo\\",
     {},
     1,
     "load",
     "        ",
     ";0\r\n;\r\nto startup\r\n   load         \r\n   setfile         \r\nend\r\n"},
    {"RETURN on a Shift-JIS name",
     1,
     "A:\\\x83\x81\x83\x82\\",
     {},
     1,
     "load",
     "A:\\\x83\x81\x83\x82\\\x8a\x47.LG",
     ";1\r\n;A:\\\x83\x81\x83\x82\\\r\nto startup\r\n   load A:\\\x83\x81\x83\x82\\\x8a\x47.LG\r\n"
     "   setfile A:\\\x83\x81\x83\x82\\\x8a\x47.LG\r\nend\r\n"},
    {"ESC, source 0", 0, "A:\\logo\\", {}, 0, "load", "", ";0\r\n;\r\n"},
    {"ESC, source 1", 1, "A:\\logo\\work\\", {}, 0, "edit", "", ";1\r\n;A:\\logo\\work\\\r\n"},
    {"ESC, source 2 in the order named", 2, "", {2, 0, 25}, 0, "load", "", ";2\r\n;CAZ\r\n"},
    {"ESC, source 2 with every drive",
     2,
     "",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
     0,
     "load",
     "",
     ";2\r\n;ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"},
};

TEST_F(HandOverFile, WriterLeavesExactBytes) {
  for (const WriteCase& row : WRITE_CASES) {
    SCOPED_TRACE(row.name);
    // Only the state is reset; the tree is shared by all rows, so a stray file left by one row
    // would show in the directory listing of the next.
    reset_global_state();
    g_state.source_mode = row.source_mode;
    copy_text(g_state.list_dir, row.list_dir);
    // Declared outside the loop because its final value is where DRIVE_END goes. The row with
    // every drive fills slots 0 to 25 and ends the list in slot 26.
    size_t slot = 0;
    for (; slot < row.drives.size(); ++slot) g_state.drive_list[slot] = row.drives[slot];
    g_state.drive_list[slot] = DRIVE_END;
    // A longer file of an earlier run must be replaced, not overwritten in part.
    drives().file(HOST_FILE, std::string(400, '#') + "\r\n");

    EXPECT_EQ(write_hand_over_file(HAND_OVER_PATH, row.with_startup, row.verb, row.picked_path), 0);
    EXPECT_EQ(drives().read(HOST_FILE), row.expected);
    // The listing shows that no helper file stays beside the result.
    EXPECT_EQ(drives().list("A/LOGO"), std::vector<std::string>{"TEMP.$$$"});
  }
}

TEST_F(HandOverFile, WrittenFileReadsBackAsItsSource) {
  g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
  copy_text(g_state.list_dir, "A:\\logo\\work\\");
  // An ASSERT, since reading back means nothing if the write failed.
  ASSERT_EQ(write_hand_over_file(HAND_OVER_PATH, WITH_STARTUP, "edit", "a:\\logo\\work\\BAR.LG"), 0);
  // Clears the mode and list_dir, so what is checked below can only come from the file.
  reset_global_state();
  char picked_path[LINE_SIZE];

  read_hand_over_file(HAND_OVER_PATH, picked_path);

  EXPECT_EQ(g_state.source_mode, SOURCE_SPECIFIED_DIRECTORY);
  // The directory of the record comes back, not the picked BAR.LG, which stands only in the
  // startup procedure.
  EXPECT_STREQ(picked_path, "A:\\logo\\work\\");
  EXPECT_FALSE(notice_shown());
}

TEST_F(HandOverFile, WriteThatCannotCreateTheFileReportsIt) {
  g_state.source_mode = SOURCE_SPECIFIED_DRIVES;
  g_state.drive_list[0] = 0;
  g_state.drive_list[1] = DRIVE_END;

  // A directory where the file should be.
  drives().dir(HOST_FILE);
  EXPECT_EQ(write_hand_over_file(HAND_OVER_PATH, WITH_STARTUP, "load", "FOO.LG"), -1);
  EXPECT_EQ(drives().list("A/LOGO"), std::vector<std::string>{"TEMP.$$$"});
  // The directory in the way stays, and nothing was put inside it.
  EXPECT_EQ(drives().list(HOST_FILE), std::vector<std::string>{});

  // A start directory that is gone.
  EXPECT_EQ(write_hand_over_file("A:\\gone\\TEMP.$$$", WITHOUT_STARTUP, "load", ""), -1);
  EXPECT_FALSE(drives().exists("A/GONE"));
}

TEST_F(HandOverFile, FailedWriteKeepsTheOldFile) {
  // The superuser can write despite mode 0555, so the expected failure would not happen.
  if (geteuid() == 0) GTEST_SKIP() << "directory permissions do not bind the superuser";
  const std::string old_file = ";1\r\n;A:\\logo\\work\\\r\n";
  drives().file(HOST_FILE, old_file);
  // Without write permission on the directory no entry can be created or renamed in it, while the
  // mode of the old file is untouched. Expecting -1 therefore means the writer may not fall back
  // to writing into that file.
  drives().chmod("A/LOGO", 0555);

  EXPECT_EQ(write_hand_over_file(HAND_OVER_PATH, WITH_STARTUP, "load", "FOO.LG"), -1);

  // Restored before the checks, because entries cannot be removed from a directory without write
  // permission. The check above is an EXPECT, so this line runs even if it fails.
  drives().chmod("A/LOGO", 0755);
  EXPECT_EQ(drives().read(HOST_FILE), old_file);
  EXPECT_EQ(drives().list("A/LOGO"), std::vector<std::string>{"TEMP.$$$"});
}

TEST_F(HandOverFile, WriterDoesNotFollowALinkOutOfTheDrive) {
  drives().file("outside/victim.txt", "keep me\n");
  // The target is relative to A/LOGO: two steps up lead to the root of the tree, beside the
  // directory mapped as drive A.
  drives().link(HOST_FILE, "../../outside/victim.txt");

  // The result is left unchecked: refusing and replacing the link are both acceptable, as long as
  // the target keeps its content.
  write_hand_over_file(HAND_OVER_PATH, WITHOUT_STARTUP, "load", "");

  EXPECT_EQ(drives().read("outside/victim.txt"), "keep me\n");
}

}  // namespace
