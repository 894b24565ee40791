// The information lines on a real terminal: the selector runs in tmux on a
// directory with a title catalogue, and the comment line follows the
// highlight as the user moves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/codeset/sjis.h"
#include "support/tmux_harness.h"

namespace {

using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

std::string sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(utf8_to_sjis(utf8, &out));
  return out;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  void write_file(const std::string& name, const std::string& content) const {
    tmux_harness::write_bytes(dir_.path() / name, content);
  }

  // The selector in load mode on the directory, drawn on the terminal.
  PaneRun run() const {
    PaneRun run;
    run.cwd = dir_.path();
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    return run;
  }

  ScratchDir dir_;
};

TEST_F(TerminalTest, CommentLineFollowsTheHighlight) {
  write_file("kame.lg", "fd 10\n");
  write_file("tree.lg", "fd 20\n");
  write_file("TITLE.DAT", sjis("kame.lg  亀のコメント\r\nTREE\t木をかく\r\n"));

  TmuxPane tmux;
  ASSERT_TRUE(tmux.start(run()));
  ASSERT_TRUE(tmux.wait_for_text("  A:\\kame.lg\n  亀のコメント\n")) << tmux.capture();

  tmux.send_keys({"Right"});
  ASSERT_TRUE(tmux.wait_for_text("  A:\\tree.lg\n  木をかく\n")) << tmux.capture();
  EXPECT_EQ(tmux.capture().find("kame.lg\n"), std::string::npos);

  tmux.send_keys({"Left"});
  ASSERT_TRUE(tmux.wait_for_text("  A:\\kame.lg\n  亀のコメント\n")) << tmux.capture();

  tmux.send_keys({"Escape"});
  EXPECT_NE(tmux.wait_for_exit(), -1) << tmux.capture();
}

// A comment is the catalogue's bytes: a sequence in it is drawn by nobody,
// and the terminal's own state (here the pane title) stays as it was.
TEST_F(TerminalTest, SequencesInACommentNeverReachTheTerminal) {
  write_file("evil.lg", "");
  write_file("TITLE.DAT",
             "EVIL ab\x1b]2;PWNED\x07"
             "cd\x1b[?1049h\r\n");

  TmuxPane tmux;
  ASSERT_TRUE(tmux.start(run()));
  ASSERT_TRUE(tmux.wait_for_text("  A:\\evil.lg\n")) << tmux.capture();
  std::string shown = tmux.capture();
  EXPECT_NE(shown.find("Page 1/1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n  ab"), std::string::npos) << shown;
  EXPECT_EQ(tmux.display("#{pane_title}").find("PWNED"), std::string::npos);
  tmux.send_keys({"Escape"});
  EXPECT_NE(tmux.wait_for_exit(), -1) << tmux.capture();
}

}  // namespace
