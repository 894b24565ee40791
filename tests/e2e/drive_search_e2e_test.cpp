// The search of a whole drive in a terminal: the drive prompt and its
// answers that find nothing, the list of every program file of a drive, the
// hand-over file after a pick, the next run going straight back to that
// drive, and the list of a drive in edit mode.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

const char HAND_OVER[] = "TEMP.$$$";

const char PROMPT[] = "(A-C)を指定して下さい。（中止はﾘﾀｰﾝ） ﾄﾞﾗｲﾌﾞ=";
const char PRESS_ANY_KEY[] = "＜ 何かキーを押して下さい ＞";
const char START_LIST[] = "┃ ONE        TWO ";
const char START_TITLE[] = "ピコタファイル選択（カレントディレクトリ）";
const char DRIVE_TITLE[] = "ピコタファイル選択（指定ドライブ）";
const char DRIVE_B_LINE[] = "[ 対象ドライブ = B ]";
const char DRIVE_B_LIST[] = "┃ KAME       NAME       X ";
const char NEW_FILE_ENTRY[] = "新  規";

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Three drives: A, the start directory, with two programs; B, a tree with
// programs at the root and two levels down besides a file of another kind;
// C, empty.
class DriveSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    const fs::path& root = drives_.path();
    fs::create_directories(root / "A");
    fs::create_directories(root / "B" / "LOGO" / "DEEP");
    fs::create_directories(root / "C");
    tmux_harness::write_bytes(root / "A" / "one.lg", "to one\r\nend\r\n");
    tmux_harness::write_bytes(root / "A" / "two.lg", "to two\r\nend\r\n");
    tmux_harness::write_bytes(root / "B" / "NAME.LG", "to name\r\nend\r\n");
    tmux_harness::write_bytes(root / "B" / "README.TXT", "not a program\r\n");
    tmux_harness::write_bytes(root / "B" / "LOGO" / "kame.lg", "to kame\r\nend\r\n");
    tmux_harness::write_bytes(root / "B" / "LOGO" / "DEEP" / "X.LG", "to x\r\nend\r\n");
  }

  fs::path hand_over() const { return drives_.path() / "A" / HAND_OVER; }

  PaneRun run(std::vector<std::string> args = {}) const {
    const fs::path& root = drives_.path();
    PaneRun pane_run;
    pane_run.cwd = root / "A";
    pane_run.args = std::move(args);
    pane_run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_DRIVE_A=" + (root / "A").string(),
                    "PIKOSEL_DRIVE_B=" + (root / "B").string(), "PIKOSEL_DRIVE_C=" + (root / "C").string()};
    return pane_run;
  }

  // f･3 and the prompt with the range of the mapped drives.
  static void open_prompt(TmuxPane& session) {
    session.send_keys({"F3"});
    ASSERT_TRUE(session.wait_for_text(PROMPT)) << session.capture();
    EXPECT_TRUE(shows(session.capture(), "指定ドライブ中の全ディレクトリのピコタファイルを表示します。"))
        << session.capture();
  }

  static void answer(TmuxPane& session, const char* text) {
    session.send_text(text);
    session.send_keys({"Enter"});
  }

  ScratchDir drives_;
};

// Answers that find nothing: the notice, a key, then the prompt again (a
// wrong drive) or the list from before (a drive without programs). Nothing
// is recorded for the next run.
struct FruitlessAnswer {
  const char* name;
  const char* typed;
  const char* notice;
  bool prompt_again;
};

const FruitlessAnswer FRUITLESS[] = {
    {"two drive letters", "A Q", "【ドライブの指定に誤りがあります】", true},
    {"a drive past the mapped ones", "d", "【ドライブの指定に誤りがあります】", true},
    {"a drive without programs", "c:", "【C ドライブには、ピコタファイルはありません】", false},
};

TEST_F(DriveSearch, FruitlessAnswersShowTheirNoticeAndGoBack) {
  for (const FruitlessAnswer& row : FRUITLESS) {
    SCOPED_TRACE(row.name);
    TmuxPane session;
    ASSERT_TRUE(session.start(run())) << session.capture();
    ASSERT_TRUE(session.wait_for_text(START_LIST)) << session.capture();
    open_prompt(session);
    answer(session, row.typed);

    ASSERT_TRUE(session.wait_for_text(row.notice)) << session.capture();
    ASSERT_TRUE(session.wait_for_text(PRESS_ANY_KEY)) << session.capture();
    std::string screen = session.capture();
    EXPECT_FALSE(shows(screen, PROMPT)) << screen;
    EXPECT_FALSE(shows(screen, START_LIST)) << screen;
    session.send_keys({"Space"});

    if (row.prompt_again) {
      ASSERT_TRUE(session.wait_for_text(PROMPT)) << session.capture();
      EXPECT_FALSE(shows(session.capture(), row.notice)) << session.capture();
      session.send_keys({"Enter"});  // RETURN alone gives up the search
    }
    ASSERT_TRUE(session.wait_for([](const std::string& now) { return shows(now, START_LIST) && !shows(now, PROMPT); }))
        << session.capture();
    screen = session.capture();
    EXPECT_TRUE(shows(screen, START_TITLE)) << screen;
    EXPECT_TRUE(shows(screen, "A:\\one.lg")) << screen;
    EXPECT_FALSE(shows(screen, row.notice)) << screen;

    session.send_keys({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
    EXPECT_FALSE(fs::exists(hand_over()));
  }
}

TEST_F(DriveSearch, PickFromTheWholeDriveAndResumeItNextRun) {
  {
    TmuxPane session;
    ASSERT_TRUE(session.start(run())) << session.capture();
    ASSERT_TRUE(session.wait_for_text(START_LIST)) << session.capture();
    open_prompt(session);
    answer(session, "b");

    ASSERT_TRUE(session.wait_for_text(DRIVE_B_LIST)) << session.capture();
    std::string screen = session.capture();
    EXPECT_TRUE(shows(session.row(0), DRIVE_TITLE)) << screen;
    EXPECT_TRUE(shows(session.row(1), DRIVE_B_LINE)) << screen;
    EXPECT_TRUE(shows(session.row(2), "B:\\logo\\kame.lg")) << screen;
    EXPECT_FALSE(shows(screen, "README")) << screen;
    EXPECT_FALSE(shows(screen, PROMPT)) << screen;

    // One key at a time: the keyboard is flushed after each one.
    session.send_keys({"Right"});
    ASSERT_TRUE(session.wait_for_text("B:\\name.lg")) << session.capture();
    session.send_keys({"Right"});
    ASSERT_TRUE(session.wait_for_text("B:\\logo\\deep\\x.lg")) << session.capture();
    session.send_keys({"Enter"});

    EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
    EXPECT_EQ(tmux_harness::read_bytes(hand_over()),
              ";2\r\n;B\r\nto startup\r\n   load B:\\LOGO\\DEEP\\X.LG\r\n   setfile B:\\LOGO\\DEEP\\X.LG\r\nend\r\n");
  }
  {
    // The next run in the same directory searches B again without asking.
    TmuxPane session;
    ASSERT_TRUE(session.start(run())) << session.capture();
    ASSERT_TRUE(session.wait_for_text(DRIVE_B_LIST)) << session.capture();
    std::string screen = session.capture();
    EXPECT_TRUE(shows(session.row(0), DRIVE_TITLE)) << screen;
    EXPECT_TRUE(shows(session.row(1), DRIVE_B_LINE)) << screen;
    EXPECT_FALSE(shows(screen, PROMPT)) << screen;
    EXPECT_FALSE(shows(screen, START_LIST)) << screen;

    session.send_keys({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
    EXPECT_EQ(tmux_harness::read_bytes(hand_over()), ";2\r\n;B\r\n");
  }
}

TEST_F(DriveSearch, EditModeListsTheDriveWithoutANewFileEntry) {
  TmuxPane session;
  ASSERT_TRUE(session.start(run({"/e"}))) << session.capture();
  // The directory list of edit mode leads with the entry for a new file.
  ASSERT_TRUE(session.wait_for_text("┃  新  規    ONE        TWO ")) << session.capture();
  EXPECT_TRUE(shows(session.row(0), "【編集】")) << session.capture();
  open_prompt(session);
  answer(session, "b");

  ASSERT_TRUE(session.wait_for_text(DRIVE_B_LIST)) << session.capture();
  std::string screen = session.capture();
  EXPECT_TRUE(shows(session.row(0), "【編集】")) << screen;
  EXPECT_TRUE(shows(session.row(1), DRIVE_B_LINE)) << screen;
  EXPECT_TRUE(shows(session.row(2), "B:\\logo\\kame.lg")) << screen;
  EXPECT_FALSE(shows(screen, NEW_FILE_ENTRY)) << screen;
  EXPECT_FALSE(shows(screen, "新しくファイルを作成します。")) << screen;

  // Left from the first entry wraps to the last file, not to a new-file
  // entry; RETURN hands that file over for editing.
  session.send_keys({"Left"});
  ASSERT_TRUE(session.wait_for_text("B:\\logo\\deep\\x.lg")) << session.capture();
  EXPECT_FALSE(shows(session.capture(), NEW_FILE_ENTRY)) << session.capture();

  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  EXPECT_EQ(tmux_harness::read_bytes(hand_over()),
            ";2\r\n;B\r\nto startup\r\n   edit B:\\LOGO\\DEEP\\X.LG\r\n   setfile B:\\LOGO\\DEEP\\X.LG\r\nend\r\n");
}

}  // namespace
