// What the user's terminal shows around a run: the selector on the
// alternate screen where the terminal has one and the user's screen back
// afterwards, nothing scrolled where it has none, a fatal stop's report
// still readable after the program has ended, and a title row whose stars
// (one column wide in this terminal) leave nothing stale beside them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"
#include "terminals/sample_screen.h"

namespace {

using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

// What the shell showed before the program started.
const char USER_LINE[] = "user-screen-before-the-run";
const char TITLE[] = "ピコタファイル選択（カレントディレクトリ）";
const char REPORT_HEADING[] = "次の行はファイル名とコメント文の区切りがありません。";
const char REPORT_LINE[] = "  2 行目 ＝ BADLINE";

struct TermRow {
  const char* name;
  const char* term;
  bool alternate;  // terminfo has smcup
};

const TermRow TERMS[] = {
    {"xterm_256color", "xterm-256color", true},
    {"vt100", "vt100", false},
};

void PrintTo(const TermRow& row, std::ostream* out) { *out << row.name; }

class Leaving : public ::testing::TestWithParam<TermRow> {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  // The run behind a shell line that leaves USER_LINE on the screen.
  PaneRun run_in(const std::filesystem::path& dir) const {
    PaneRun run;
    run.cwd = dir;
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", std::string("TERM=") + GetParam().term};
    run.terminal = {"sh", "-c", std::string("echo ") + USER_LINE + "; exec \"$@\"", "sh"};
    return run;
  }
};

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST_P(Leaving, TheUsersScreenComesBackAndNothingScrolls) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run_in(dir.path())));
  ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return terminals::sample_list_ready(screen, true); }))
      << pane.capture();
  EXPECT_NE(pane.modes().find(GetParam().alternate ? "alternate=1" : "alternate=0"), std::string::npos) << pane.modes();
  pane.send_keys({"Escape"});
  ASSERT_EQ(pane.wait_for_exit(), 0) << pane.capture();

  const std::string screen = pane.capture();
  EXPECT_NE(pane.modes().find("alternate=0"), std::string::npos) << pane.modes();
  if (GetParam().alternate) {
    EXPECT_EQ(pane.row(0), USER_LINE) << screen;
    EXPECT_FALSE(shows(screen, TITLE)) << screen;
    EXPECT_FALSE(shows(screen, "Page 1/1")) << screen;
  } else {
    // The program's screen stays, its title row in place.
    EXPECT_TRUE(shows(pane.row(0), TITLE)) << screen;
    EXPECT_TRUE(shows(pane.row(1), "Page 1/1")) << screen;
  }
}

// A bad TITLE.DAT line: the report, heading first, stays readable after
// the program has ended with status 1, in a window of exactly 25 rows.
TEST_P(Leaving, CatalogueReportIsReadableAfterTheProgramEnds) {
  ScratchDir dir;
  tmux_harness::write_bytes(dir.path() / "circle.lg", "fd 1\r\n");
  tmux_harness::write_bytes(dir.path() / "TITLE.DAT", "CIRCLE circle\r\nBADLINE\r\nOTHER x\r\n");
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run_in(dir.path())));
  ASSERT_EQ(pane.wait_for_exit(), 1) << pane.capture();

  const std::vector<std::string> rows = terminals::screen_rows(pane.capture());
  size_t heading = rows.size();
  for (size_t row = 0; row < rows.size() && heading == rows.size(); ++row) {
    if (shows(rows[row], REPORT_HEADING)) heading = row;
  }
  ASSERT_LT(heading, rows.size()) << pane.capture();
  ASSERT_LT(heading + 2, rows.size());
  EXPECT_EQ(rows[heading + 2], REPORT_LINE) << pane.capture();
  if (GetParam().alternate) {
    EXPECT_EQ(rows[0], USER_LINE) << pane.capture();
    EXPECT_EQ(heading, 1u) << pane.capture();
  } else {
    EXPECT_EQ(heading, 0u) << "the report scrolled:\n" << pane.capture();
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, Leaving, ::testing::ValuesIn(TERMS),
                         [](const ::testing::TestParamInfo<TermRow>& row) { return std::string(row.param.name); });

// Without an alternate screen (vt100), at 24 rows and at 25: after Esc the
// shell's prompt comes on a line of its own below the key bar, which stays
// whole.
TEST(LeavingWithoutAlternateScreen, TheShellPromptComesOnAFreshLineBelowTheKeyBar) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  const char PROMPT[] = "PROMPT$";
  for (const int rows : {24, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    ScratchDir dir;
    tmux_harness::copy_examples(dir.path());
    PaneRun run;
    run.cwd = dir.path();
    run.rows = rows;
    run.program = "/bin/sh";
    run.args = {"-c", std::string(PIKOSEL_BINARY) + "; printf '" + PROMPT + " '"};
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=vt100"};
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run));
    ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return terminals::sample_list_ready(screen, true); }))
        << pane.capture();
    const std::vector<std::string> before = terminals::screen_rows(pane.capture());
    int key_bar = -1;
    for (int row = 0; row < static_cast<int>(before.size()); ++row) {
      if (shows(before[row], "ｶﾚﾝﾄ")) key_bar = row;
    }
    ASSERT_GE(key_bar, 0) << pane.capture();
    pane.send_keys({"Escape"});
    ASSERT_EQ(pane.wait_for_exit(), 0) << pane.capture();
    const std::vector<std::string> after = terminals::screen_rows(pane.capture());
    int prompt = -1;
    for (int row = 0; row < static_cast<int>(after.size()); ++row) {
      if (shows(after[row], PROMPT)) prompt = row;
    }
    ASSERT_GE(prompt, 1) << pane.capture();
    EXPECT_EQ(after[prompt].rfind(PROMPT, 0), 0u) << pane.capture();
    EXPECT_EQ(after[prompt - 1], before[key_bar]) << pane.capture();
  }
}

// TERM=xterm in tmux draws ☆ one column wide. An answer long enough to
// scroll the screen puts letters into the title row; once it is refused
// and the list is back, the title row is exactly as it was.
TEST(AmbiguousWidth, NarrowStarsLeaveNoStaleLettersInTheTitleRow) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  TmuxPane pane;
  PaneRun run;
  run.cwd = dir.path();
  run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm"};
  ASSERT_TRUE(pane.start(run));
  ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return terminals::sample_list_ready(screen, true); }))
      << pane.capture();
  const std::string title_row = pane.row(0);
  ASSERT_TRUE(shows(title_row, "☆")) << title_row;

  pane.send_keys({"F2"});
  ASSERT_TRUE(pane.wait_for_text("ﾃﾞｨﾚｸﾄﾘ=")) << pane.capture();
  pane.send_text(std::string(120, 'a'));
  ASSERT_TRUE(pane.wait_for_text(std::string(50, 'a') + "\n")) << pane.capture();
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for_text("＜ 何かキーを押して下さい ＞")) << pane.capture();
  pane.send_keys({"Space"});
  ASSERT_TRUE(pane.wait_for([](const std::string& screen) {
    return terminals::sample_list_ready(screen, true) && !shows(screen, "何かキー");
  })) << pane.capture();

  EXPECT_EQ(pane.row(0), title_row) << pane.capture();
  // Keys typed before the key loop waits again are flushed: ESC until taken.
  int status = -1;
  for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
    pane.send_keys({"Escape"});
    status = pane.wait_for_exit(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(status, 0) << pane.capture();
}

}  // namespace
