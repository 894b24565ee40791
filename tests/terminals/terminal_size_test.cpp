// The selector in a terminal of the size most windows open at: 80 x 24 shows
// the whole selector (its empty last row left out); below that a notice
// with the size needed, whole at any width, while keys are dropped, and the
// screen again once the terminal is large enough.
#include <signal.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"
#include "terminals/sample_screen.h"

namespace {

using terminals::Key;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

const char* const KEY_NAMES[] = {"F1", "F2",   "F3",   "F4",    "F5",     "PPage", "NPage",
                                 "Up", "Down", "Left", "Right", "Escape", "Enter"};
static_assert(std::size(KEY_NAMES) == static_cast<size_t>(Key::count));

const char OLD_RECORD[] = ";0\r\n;\r\n";

class TerminalSize : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  static PaneRun run_in(const std::filesystem::path& dir, int cols, int rows) {
    PaneRun run;
    run.cwd = dir;
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};
    run.cols = cols;
    run.rows = rows;
    return run;
  }
};

// The prompts' answer line is row 24: while it is in use the view shows
// rows 1-24, so the prompt stands on the terminal's last row.
TEST_F(TerminalSize, EightyByTwentyFourShowsTheSampleScreenAndTakesEveryKey) {
  {
    ScratchDir dir;
    tmux_harness::copy_examples(dir.path());
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run_in(dir.path(), 80, 24)));
    ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return terminals::sample_list_ready(screen, true); }))
        << pane.capture();
    terminals::expect_sample_list(pane.capture(), true);
    EXPECT_NE(pane.row(0).find("ピコタファイル選択"), std::string::npos) << pane.capture();
    pane.send_keys({"Escape"});
    EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  }
  ScratchDir dir;
  terminals::make_two_pages(dir.path());
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run_in(dir.path(), 80, 24)));
  const terminals::Driver driver = {
      [&pane](Key key) { pane.send_keys({KEY_NAMES[static_cast<size_t>(key)]}); },
      [&pane](const std::function<bool(const std::string&)>& condition) { return pane.wait_for(condition); },
      [&pane] { return pane.capture(); },
      23,
  };
  ASSERT_NO_FATAL_FAILURE(terminals::run_key_journey(driver, true));
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  EXPECT_EQ(tmux_harness::read_bytes(dir.path() / terminals::HAND_OVER), terminals::HAND_OVER_AFTER_ESC);
}

// At 80 x 23 (tmux in a window of 24 rows) and at 30 columns: the notice,
// whole; Right and Enter do nothing unseen; the list comes back, its
// highlight where it was, once the window is large enough.
TEST_F(TerminalSize, TooSmallShowsTheWholeNoticeDropsKeysAndComesBack) {
  struct Row {
    const char* name;
    int cols;
    int rows;
    std::vector<std::string> notice;  // its lines from row 0
  };
  const Row rows[] = {
      {"80 x 23", 80, 23, {"Terminal 80x23 is too small: pikosel needs 80x24"}},
      {"30 x 24", 30, 24, {"Terminal 30x24 is too small:", "pikosel needs 80x24"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    tmux_harness::copy_examples(dir.path());
    tmux_harness::write_bytes(dir.path() / "TEMP.$$$", OLD_RECORD);
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run_in(dir.path(), row.cols, row.rows)));
    ASSERT_TRUE(pane.wait_for_text(row.notice.back())) << pane.capture();
    for (size_t line = 0; line < row.notice.size(); ++line) {
      EXPECT_EQ(pane.row(static_cast<int>(line)), row.notice[line]) << pane.capture();
    }

    pane.send_keys({"Right"});
    pane.send_keys({"Right"});
    pane.send_keys({"Enter"});
    EXPECT_EQ(pane.wait_for_exit(std::chrono::milliseconds(500)), -1) << "Enter picked an unseen file";

    pane.resize(80, 24);
    ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return terminals::sample_list_ready(screen, true); }))
        << pane.capture();
    terminals::expect_sample_list(pane.capture(), true);
    EXPECT_EQ(tmux_harness::read_bytes(dir.path() / "TEMP.$$$"), OLD_RECORD);
    pane.send_keys({"Escape"});
    EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  }
}

}  // namespace

namespace {

// The notice's last row tells the way out, and Ctrl-C takes it.
TEST_F(TerminalSize, TooSmallTellsThatCtrlCLeavesAndItDoes) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run_in(dir.path(), 60, 20)));
  ASSERT_TRUE(pane.wait_for_text("Ctrl-C leaves.")) << pane.capture();
  EXPECT_EQ(pane.row(19), "Ctrl-C leaves.") << pane.capture();
  // Ctrl-C reaches the pane's shell as well, which ends with the program,
  // so no status is left: the program's process is gone.
  const pid_t pid = tmux_harness::program_pid(pane);
  ASSERT_GT(pid, 0);
  pane.send_keys({"C-c"});
  EXPECT_TRUE(tmux_harness::wait_until([pid] { return ::kill(pid, 0) != 0; })) << pane.capture();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEMP.$$$"));
}

}  // namespace
