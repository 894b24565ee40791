// The real program in a terminal: the sample directory listed with its
// comments, moving and picking, the hand-over file on disk byte for byte,
// the next run resuming the recorded source, and the terminal as it was.
#include <sys/wait.h>

#include <cstdio>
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

class Selector : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  // The program in dir in a UTF-8 locale, the pane's terminal state kept
  // from before and after the run.
  static PaneRun run_in(const fs::path& dir, std::vector<std::string> args = {},
                        const std::vector<std::string>& env = {}) {
    PaneRun run;
    run.cwd = dir;
    run.args = std::move(args);
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.record_terminal_state = true;
    return run;
  }

  // The program ended with status and left the terminal as it found it.
  static void expect_clean_exit(TmuxPane& session, int status) {
    EXPECT_EQ(session.wait_for_exit(), status) << session.capture();
    ASSERT_NE(session.stty_before().find("speed"), std::string::npos);
    ASSERT_NE(session.modes_before().find("cursor=1"), std::string::npos) << session.modes_before();
    EXPECT_EQ(session.stty_after(), session.stty_before());
    EXPECT_EQ(session.modes(), session.modes_before());
  }
};

TEST_F(Selector, ListsSamplesAndHandsOverThePickedFile) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  tmux_harness::write_bytes(dir.path() / "startup.lg", "to startup\r\nend\r\n");
  tmux_harness::write_bytes(dir.path() / "basic.lg", "to basic\r\nend\r\n");
  TmuxPane session;
  ASSERT_TRUE(session.start(run_in(dir.path()))) << session.capture();

  ASSERT_TRUE(session.wait_for_text("円をかきます（36角形で近似）")) << session.capture();
  std::string screen = session.capture();
  EXPECT_NE(screen.find("【読込】"), std::string::npos) << screen;
  EXPECT_NE(screen.find("CIRCLE     FLOWER     HELLO      HOUSE      POLY       SPIRAL     SQUARE"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("STAR       TREE       TRIANGLE   花火       九九       雪"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("STARTUP"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("BASIC"), std::string::npos) << screen;

  session.send_keys({"Right"});
  ASSERT_TRUE(session.wait_for_text("花びら１２枚の花")) << session.capture();
  EXPECT_NE(session.capture().find("A:\\flower.lg"), std::string::npos) << session.capture();
  session.send_keys({"Enter"});

  expect_clean_exit(session, 0);
  EXPECT_EQ(tmux_harness::read_bytes(dir.path() / HAND_OVER),
            ";0\r\n;\r\nto startup\r\n   load FLOWER.LG\r\n   setfile FLOWER.LG\r\nend\r\n");
}

// Runs one after another in the same start directory A:\LOGO: what each
// leaves in the hand-over file, and what the next one starts with.
struct Action {
  std::vector<std::string> keys;  // tmux key names
  const char* then_shown;         // waited for before the next action ("" = nothing)
  const char* typed;              // or text typed as it is
};

Action press(std::vector<std::string> keys, const char* then_shown = "") {
  return {std::move(keys), then_shown, nullptr};
}
Action type(const char* text) { return {{}, "", text}; }

struct Step {
  const char* name;
  std::vector<std::string> args;
  const char* shown_at_start;  // the program is ready for keys
  std::vector<Action> actions;
  bool file_exists;
  std::string file;
};

const char LIST_SHOWN[] = "円をかきます";
const char NEW_FILE_SHOWN[] = "新しくファイルを作成します。";
const char NAME_PROMPT[] = "新規ファイル名を入力して下さい。";

const Step JOURNEY[] = {
    {"ESC without a hand-over file writes nothing", {}, LIST_SHOWN, {press({"Escape"})}, false, ""},
    {"a typed directory, RETURN on its file",
     {},
     LIST_SHOWN,
     {press({"F2"}, "ﾃﾞｨﾚｸﾄﾘ="), type("work"), press({"Enter"}, "KAME"), press({"Enter"})},
     true,
     ";1\r\n;A:\\logo\\work\\\r\nto startup\r\n   load A:\\LOGO\\work\\KAME.LG\r\n"
     "   setfile A:\\LOGO\\work\\KAME.LG\r\nend\r\n"},
    {"the next run resumes the typed directory; ESC keeps the record alone",
     {},
     "KAME",
     {press({"Escape"})},
     true,
     ";1\r\n;A:\\logo\\work\\\r\n"},
    {"edit mode names a new file in the resumed directory",
     {"-e"},
     NEW_FILE_SHOWN,
     {press({"Enter"}, NAME_PROMPT), type("memo"), press({"Enter"})},
     true,
     ";1\r\n;A:\\logo\\work\\\r\nto startup\r\n   edit A:\\logo\\work\\memo.lg\r\n"
     "   setfile A:\\logo\\work\\memo.lg\r\nend\r\n"},
    {"'.' lists the start directory again",
     {".", "/e"},
     NEW_FILE_SHOWN,
     {press({"Enter"}, NAME_PROMPT), type("memo"), press({"Enter"})},
     true,
     ";0\r\n;\r\nto startup\r\n   edit A:\\logo\\memo.lg\r\n   setfile A:\\logo\\memo.lg\r\nend\r\n"},
};

TEST_F(Selector, RunsResumeTheRecordedSource) {
  ScratchDir root;
  tmux_harness::copy_examples(root.path() / "LOGO");
  fs::create_directories(root.path() / "LOGO" / "work");
  tmux_harness::write_bytes(root.path() / "LOGO" / "work" / "kame.lg", "to kame\r\nend\r\n");
  fs::path hand_over = root.path() / "LOGO" / HAND_OVER;

  for (const Step& step : JOURNEY) {
    SCOPED_TRACE(step.name);
    TmuxPane session;
    ASSERT_TRUE(session.start(run_in(root.path() / "LOGO", step.args, {"PIKOSEL_DRIVE_A=" + root.path().string()})))
        << session.capture();
    ASSERT_TRUE(session.wait_for_text(step.shown_at_start)) << session.capture();
    for (const Action& action : step.actions) {
      if (action.typed != nullptr) {
        session.send_text(action.typed);
      } else {
        session.send_keys(action.keys);
      }
      if (action.then_shown[0] != '\0') {
        ASSERT_TRUE(session.wait_for_text(action.then_shown)) << session.capture();
      }
    }
    expect_clean_exit(session, 0);
    EXPECT_EQ(fs::exists(hand_over), step.file_exists);
    if (step.file_exists) {
      EXPECT_EQ(tmux_harness::read_bytes(hand_over), step.file);
    }
  }
}

TEST_F(Selector, DamagedHandOverFileShowsTheNotice) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  tmux_harness::write_bytes(dir.path() / HAND_OVER, ";1\r\nnot a record\r\n");
  TmuxPane session;
  ASSERT_TRUE(session.start(run_in(dir.path()))) << session.capture();

  ASSERT_TRUE(session.wait_for_text("テンポラリ・ファイルに異常があります。")) << session.capture();
  EXPECT_NE(session.capture().find("カレント・ディレクトリから読み込みます。"), std::string::npos);
  session.send_keys({"Space"});
  ASSERT_TRUE(session.wait_for_text("円をかきます")) << session.capture();
  session.send_keys({"Escape"});

  expect_clean_exit(session, 0);
  EXPECT_EQ(tmux_harness::read_bytes(dir.path() / HAND_OVER), ";0\r\n;\r\n");
}

// The same catalogue from a PC-98 editor (Shift-JIS, CR LF) and from a
// Linux editor (UTF-8, LF): the same comment on the screen.
TEST_F(Selector, ShiftJisAndUtf8CataloguesShowTheSameComment) {
  struct Row {
    const char* name;
    std::string catalogue;
  };
  const Row rows[] = {
      {"Shift-JIS, CR LF", "KAME.LG     \x82\xA9\x82\xDF\x82\xAA\x82\xA4\x82\xB2\x82\xAD\r\n"},
      {"UTF-8, LF", "KAME.LG     かめがうごく\n"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFKAME.LG     かめがうごく\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    tmux_harness::write_bytes(dir.path() / "kame.lg", "");
    tmux_harness::write_bytes(dir.path() / "TITLE.DAT", row.catalogue);
    TmuxPane session;
    ASSERT_TRUE(session.start(run_in(dir.path()))) << session.capture();
    ASSERT_TRUE(session.wait_for_text("かめがうごく")) << session.capture();
    session.send_keys({"Escape"});
    expect_clean_exit(session, 0);
  }
}

// 6,300 files and the new-file entry make 101 pages: "Page 1/101" begins at
// column 68 and stays whole while the new-file entry is highlighted.
TEST_F(Selector, PageNumberOfAHundredPagesStaysWholeInEditMode) {
  ScratchDir dir;
  for (int i = 0; i < 6300; ++i) tmux_harness::write_bytes(dir.path() / ("f" + std::to_string(10000 + i) + ".lg"), "");
  TmuxPane session;
  ASSERT_TRUE(session.start(run_in(dir.path(), {"/e"}))) << session.capture();
  ASSERT_TRUE(session.wait_for_text("新しくファイルを作成します。")) << session.capture();
  EXPECT_NE(session.row(1).find(std::string(68, ' ') + "Page 1/101"), std::string::npos) << session.capture();
  session.send_keys({"PageDown"});
  ASSERT_TRUE(session.wait_for_text("Page 2/101")) << session.capture();
  session.send_keys({"PageUp"});
  ASSERT_TRUE(session.wait_for_text("新しくファイルを作成します。")) << session.capture();
  EXPECT_NE(session.row(1).find(std::string(68, ' ') + "Page 1/101"), std::string::npos) << session.capture();
  session.send_keys({"Escape"});
  expect_clean_exit(session, 0);
}

// The PC-98 byte stream on a pipe, input at its end: the opening and
// closing sequences exactly, every line feed as CR LF, and status 0.
TEST(Pc98Stream, OpensAndClosesTheConsoleExactly) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  std::string command = "cd '" + dir.path().string() + "' && PIKOSEL_CONSOLE=pc98 '" + PIKOSEL_BINARY + "' </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = pclose(pipe);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string opening = "\x1b[>1h\x1b[>5h\x1b[37m\x1b[2J";
  const std::string closing = "\x1b[>5l\x1b[m\x1b[>1l\x1b[24;1H";
  EXPECT_EQ(out.substr(0, opening.size()), opening);
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
  for (size_t pos = out.find('\n'); pos != std::string::npos; pos = out.find('\n', pos + 1)) {
    ASSERT_GT(pos, 0u);
    ASSERT_EQ(out[pos - 1], '\r') << "bare line feed at byte " << pos;
  }
  // End of input is ESC, and with no hand-over file nothing is written.
  EXPECT_FALSE(fs::exists(dir.path() / HAND_OVER));
}

}  // namespace
