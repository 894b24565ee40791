// Typed answers in a terminal: a Tab separates the words of an answer as a
// blank does, and in the pc98 stream (a PC-98 screen reading standard
// output, here the tmux pane) Backspace and Ctrl-U take characters back the
// way DOS's buffered input echoes them, so the screen shows exactly the
// answer.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

class TypedAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    for (const char* drive : {"A", "B", "C"}) fs::create_directories(drives_.path() / drive);
    tmux_harness::write_bytes(drives_.path() / "A" / "one.lg", "to one\r\nend\r\n");
    tmux_harness::write_bytes(drives_.path() / "B" / "two.lg", "to two\r\nend\r\n");
  }

  PaneRun run(const std::string& console) const {
    PaneRun pane_run;
    pane_run.cwd = drives_.path() / "A";
    pane_run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_CONSOLE=" + console};
    for (const char* drive : {"A", "B", "C"}) {
      pane_run.env.push_back(std::string("PIKOSEL_DRIVE_") + drive + "=" + (drives_.path() / drive).string());
    }
    return pane_run;
  }

  ScratchDir drives_;
};

TEST_F(TypedAnswer, TabSeparatesTheDriveWords) {
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run("terminal"))) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text("A:\\one.lg")) << pane.capture();
  pane.send_keys({"F3"});
  ASSERT_TRUE(pane.wait_for_text("ﾄﾞﾗｲﾌﾞ=")) << pane.capture();
  pane.send_bytes("A\tB");
  pane.send_keys({"Enter"});

  ASSERT_TRUE(pane.wait_for_text("[ 対象ドライブ = A B ]")) << pane.capture();
  EXPECT_TRUE(shows(pane.capture(), "TWO")) << pane.capture();
  EXPECT_FALSE(shows(pane.capture(), "【ドライブの指定に誤りがあります】")) << pane.capture();
  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
}

TEST_F(TypedAnswer, StreamEchoOfBackspaceAndCtrlUShowsTheAnswer) {
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run("pc98"))) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text("A:\\one.lg")) << pane.capture();
  pane.send_keys({"F2"});
  // The prompt is Shift-JIS, which the pane cannot show; its "=" is ASCII.
  ASSERT_TRUE(pane.wait_for_text("=")) << pane.capture();

  pane.send_text("memx");
  ASSERT_TRUE(pane.wait_for_text("memx")) << pane.capture();
  pane.send_bytes("\x7f");
  pane.send_text("o");
  ASSERT_TRUE(pane.wait_for_text("memo")) << pane.capture();
  EXPECT_FALSE(shows(pane.capture(), "memx")) << pane.capture();

  pane.send_bytes("\x15");
  ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return !shows(screen, "memo"); })) << pane.capture();
  pane.send_text("\\nowhere");
  // Ctrl-U took every column back: the new answer begins after the prompt.
  ASSERT_TRUE(pane.wait_for_text("= \\nowhere")) << pane.capture();

  pane.send_keys({"Escape"});
  ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return !shows(screen, "nowhere"); })) << pane.capture();
  int status = -1;
  for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
    pane.send_keys({"Escape"});
    status = pane.wait_for_exit(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(status, 0) << pane.capture();
}

}  // namespace
