// The specified-directory source (f･2) in a terminal: a typed directory
// listed under its tidied name, a blank answer keeping list, page and
// highlight, the refusals and their screens, edit mode in an empty
// directory, a saved directory gone at start-up, and the record ESC leaves.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

const char HAND_OVER[] = "TEMP.$$$";
const char PROMPT[] = "指定ディレクトリのピコタファイルを表示します。（中止はﾘﾀｰﾝ）";
const char ANSWER_LABEL[] = "ﾃﾞｨﾚｸﾄﾘ=";
const char PRESS_ANY_KEY[] = "＜ 何かキーを押して下さい ＞";
const char START_LIST_SHOWN[] = "A:\\logo\\top.lg";

bool contains(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Drive A is root: A:\LOGO (the start directory) holds TOP.LG; A:\LOGO\WORK
// holds KAME, TORI and F10 to F79, two pages; A:\LOGO\EMPTY holds nothing.
class SpecifiedDir : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    fs::create_directories(logo() / "WORK");
    fs::create_directories(logo() / "EMPTY");
    tmux_harness::write_bytes(logo() / "top.lg", "to top\r\nend\r\n");
    tmux_harness::write_bytes(logo() / "WORK" / "kame.lg", "to kame\r\nend\r\n");
    tmux_harness::write_bytes(logo() / "WORK" / "tori.lg", "to tori\r\nend\r\n");
    for (int i = 10; i < 80; ++i) {
      tmux_harness::write_bytes(logo() / "WORK" / ("f" + std::to_string(i) + ".lg"), "to f\r\nend\r\n");
    }
  }

  fs::path logo() const { return root_.path() / "LOGO"; }

  // The program started in A:\LOGO, in a UTF-8 locale.
  void start(TmuxPane& session, std::vector<std::string> args = {}) const {
    PaneRun run;
    run.cwd = logo();
    run.args = std::move(args);
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_DRIVE_A=" + root_.path().string()};
    ASSERT_TRUE(session.start(run)) << session.capture();
  }

  // f･2, then the answer typed and RETURN.
  static void answer_prompt(TmuxPane& session, const std::string& text) {
    session.send_keys({"F2"});
    ASSERT_TRUE(session.wait_for_text(ANSWER_LABEL)) << session.capture();
    EXPECT_TRUE(contains(session.row(23), PROMPT)) << session.capture();
    if (!text.empty()) session.send_text(text);
    session.send_keys({"Enter"});
  }

  // The prompt has gone and the screen shows text.
  static bool wait_for_list(const TmuxPane& session, const std::string& text) {
    return session.wait_for(
        [&](const std::string& screen) { return contains(screen, text) && !contains(screen, PROMPT); });
  }

  ScratchDir root_;
};

TEST_F(SpecifiedDir, TidiedAnswerIsListedAndBlankAnswerKeepsTheList) {
  TmuxPane session;
  start(session);
  ASSERT_TRUE(session.wait_for_text(START_LIST_SHOWN)) << session.capture();

  // Blanks around it, forward slashes: the directory is still found.
  answer_prompt(session, "  A:/LOGO/WORK  ");
  ASSERT_TRUE(wait_for_list(session, "A:\\logo\\work\\f10.lg")) << session.capture();
  EXPECT_TRUE(contains(session.row(0), "ピコタファイル選択（指定ディレクトリ）")) << session.capture();
  EXPECT_TRUE(contains(session.row(1), "Page 1/2")) << session.capture();
  EXPECT_EQ(tmux_harness::columns_text(session.row(2), 0, 22), "  A:\\logo\\work\\f10.lg ");
  EXPECT_TRUE(contains(session.row(5), "F10        F11        F12")) << session.capture();

  // Second page, second cell: F74.
  session.send_keys({"F4"});
  ASSERT_TRUE(session.wait_for_text("Page 2/2")) << session.capture();
  session.send_keys({"Right"});
  ASSERT_TRUE(session.wait_for_text("A:\\logo\\work\\f74.lg")) << session.capture();

  // RETURN alone at the prompt: the same list, page and highlight.
  answer_prompt(session, "");
  ASSERT_TRUE(wait_for_list(session, "A:\\logo\\work\\f74.lg")) << session.capture();
  EXPECT_TRUE(contains(session.row(1), "Page 2/2")) << session.capture();
  EXPECT_TRUE(contains(session.row(5), "F73        F74        F75")) << session.capture();
  EXPECT_TRUE(contains(session.row(7), "KAME       TORI")) << session.capture();
  // The highlight is where it was: one step right of it is F75.
  session.send_keys({"Right"});
  ASSERT_TRUE(session.wait_for_text("A:\\logo\\work\\f75.lg")) << session.capture();

  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  // No hand-over file was there, so ESC writes none.
  EXPECT_FALSE(fs::exists(logo() / HAND_OVER));
}

// Answers refused with a yellow screen: the text in brackets, the reason
// under it and a key awaited; syntax errors ask again, the others go back to
// the list, which stays the start directory's.
struct Refusal {
  const char* name;
  std::string typed;
  std::string bracketed;  // between 【 and 】
  const char* reason;
  bool asks_again;
};

const std::string DEEP_62 = "A:\\LOGO\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\";

const Refusal REFUSALS[] = {
    {"a nine-byte name", "A:\\LOGO\\ABCDEFGHI", "A:\\LOGO\\ABCDEFGHI",
     "長過ぎるディレクトリ名があります。半角８文字以内です。", true},
    {"a four-byte extension", "A:\\LOGO\\WORK.ABCD", "A:\\LOGO\\WORK.ABCD",
     "長過ぎる拡張子があります。半角３文字以内です。", true},
    {"a 65-byte text, cut to 64 bytes and three dots", DEEP_62 + "abc", DEEP_62 + "ab...",
     "ディレクトリ指定の文字数が多過ぎます。半角64文字以内です。", true},
    // At the limits the syntax is good; these directories do not exist.
    {"a 64-byte text", DEEP_62 + "ab", DEEP_62 + "ab", "パスの指定に誤りがあります。", false},
    {"an eight-byte name and a three-byte extension", "A:\\LOGO\\ABCDEFGH.ABC", "A:\\LOGO\\ABCDEFGH.ABC",
     "パスの指定に誤りがあります。", false},
    {"a missing directory, relative to the list's", "gone", "A:\\LOGO\\gone", "パスの指定に誤りがあります。", false},
    {"a directory without LOGO files", "A:\\LOGO\\EMPTY", "A:\\LOGO\\EMPTY\\", "ピコタファイルはありません。", false},
};

TEST_F(SpecifiedDir, RefusedAnswersShowTheirScreens) {
  TmuxPane session;
  start(session);
  ASSERT_TRUE(session.wait_for_text(START_LIST_SHOWN)) << session.capture();

  for (const Refusal& refusal : REFUSALS) {
    SCOPED_TRACE(refusal.name);
    answer_prompt(session, refusal.typed);
    ASSERT_TRUE(session.wait_for_text(refusal.reason)) << session.capture();
    std::string screen = session.capture();
    EXPECT_TRUE(contains(screen, "【" + refusal.bracketed + "】")) << screen;
    EXPECT_TRUE(contains(screen, PRESS_ANY_KEY)) << screen;
    EXPECT_FALSE(contains(screen, PROMPT)) << screen;

    session.send_keys({"Space"});
    if (refusal.asks_again) {
      ASSERT_TRUE(session.wait_for_text(PROMPT)) << session.capture();
      EXPECT_FALSE(contains(session.capture(), refusal.reason)) << session.capture();
      EXPECT_TRUE(contains(session.row(5), "TOP")) << session.capture();
      session.send_keys({"Enter"});  // a blank answer cancels
    }
    ASSERT_TRUE(wait_for_list(session, START_LIST_SHOWN)) << session.capture();
    screen = session.capture();
    EXPECT_FALSE(contains(screen, refusal.reason)) << screen;
    EXPECT_TRUE(contains(session.row(0), "ピコタファイル選択（カレントディレクトリ）")) << screen;
    EXPECT_TRUE(contains(session.row(5), "TOP")) << screen;
  }

  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
}

TEST_F(SpecifiedDir, EditModeListsAnEmptyDirectoryWithTheNewFileEntryAlone) {
  TmuxPane session;
  start(session, {"/e"});
  ASSERT_TRUE(session.wait_for_text("新しくファイルを作成します。")) << session.capture();

  answer_prompt(session, "A:\\LOGO\\EMPTY");
  ASSERT_TRUE(wait_for_list(session, "A:\\logo\\empty\\")) << session.capture();
  std::string screen = session.capture();
  EXPECT_TRUE(contains(session.row(0), "ピコタファイル選択（指定ディレクトリ）")) << screen;
  EXPECT_TRUE(contains(session.row(0), "【編集】")) << screen;
  EXPECT_EQ(tmux_harness::columns_text(session.row(2), 0, 20), "  A:\\logo\\empty\\    ") << screen;
  EXPECT_EQ(tmux_harness::columns_text(session.row(3), 0, 32), "  新しくファイルを作成します。  ") << screen;
  EXPECT_EQ(tmux_harness::columns_text(session.row(5), 0, 13), "┃  新  規    ") << screen;
  EXPECT_FALSE(contains(screen, "TOP")) << screen;
  EXPECT_FALSE(contains(screen, "ピコタファイルはありません。")) << screen;

  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
}

TEST_F(SpecifiedDir, SavedDirectoryGoneAtStartUpLeavesNoList) {
  tmux_harness::write_bytes(logo() / HAND_OVER, ";1\r\n;A:\\LOGO\\GONE\\\r\n");
  TmuxPane session;
  start(session);

  ASSERT_TRUE(session.wait_for_text("パスの指定に誤りがあります。")) << session.capture();
  EXPECT_TRUE(contains(session.capture(), "【A:\\LOGO\\GONE\\】")) << session.capture();
  session.send_keys({"Space"});
  ASSERT_TRUE(session.wait_for([](const std::string& screen) {
    return contains(screen, "f･2 ﾃﾞｨﾚｸﾄﾘ") && !contains(screen, PRESS_ANY_KEY);
  })) << session.capture();
  std::string screen = session.capture();
  EXPECT_TRUE(contains(screen, "ピコタファイル選択（指定ディレクトリ）")) << screen;
  EXPECT_FALSE(contains(screen, "Page")) << screen;
  EXPECT_FALSE(contains(screen, "A:\\")) << screen;
  EXPECT_EQ(tmux_harness::columns_text(session.row(5), 0, 78), "┃" + std::string(76, ' ') + "┃") << screen;

  // With a hand-over file there and no list, ESC does not end the run;
  // f･1 lists the start directory, and ESC then records that source.
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(1s), -1) << session.capture();
  // Each key read drops the keys typed ahead of it, so an f･1 that came
  // while ESC was still being read is pressed again.
  EXPECT_TRUE(tmux_harness::wait_until([&] {
    session.send_keys({"F1"});
    return session.wait_for_text(START_LIST_SHOWN, 2s);
  })) << session.capture();
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  EXPECT_EQ(tmux_harness::read_bytes(logo() / HAND_OVER), ";0\r\n;\r\n");
}

TEST_F(SpecifiedDir, EscapeAfterAListRecordsTheDirectory) {
  tmux_harness::write_bytes(logo() / HAND_OVER, ";0\r\n;\r\n");
  TmuxPane session;
  start(session);
  ASSERT_TRUE(session.wait_for_text(START_LIST_SHOWN)) << session.capture();

  answer_prompt(session, "a:\\LOGO\\WORK\\");
  ASSERT_TRUE(wait_for_list(session, "A:\\logo\\work\\f10.lg")) << session.capture();
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  EXPECT_EQ(tmux_harness::read_bytes(logo() / HAND_OVER), ";1\r\n;A:\\logo\\work\\\r\n");
}

}  // namespace
