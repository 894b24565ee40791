// Host paths and host names where a Linux user meets them, in tmux: a
// directory argument or PIKOTLIB given as a host path inside a drive, one
// outside every drive refused before the screen, and typed or pasted
// letters that reach the host name behind an alias.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

const char PROGRAM_LINE[] = "to main\r\nend\r\n";

// A: is home (the start directory), B: is class, a class share as a teacher
// keeps it: class/Week 1 (shown as WEEK1~1) and class/lib with TITLE.DAT;
// outside lies in no drive.
class HostPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    fs::create_directories(home());
    fs::create_directories(week());
    fs::create_directories(lib());
    fs::create_directories(outside());
    tmux_harness::write_bytes(home() / "circle.lg", PROGRAM_LINE);
    tmux_harness::write_bytes(week() / "kame.lg", PROGRAM_LINE);
    tmux_harness::write_bytes(week() / "tori.lg", PROGRAM_LINE);
    tmux_harness::write_bytes(lib() / "TITLE.DAT", "CIRCLE.LG  えんをかく\r\n");
  }

  fs::path home() const { return root_.path() / "home"; }
  fs::path week() const { return root_.path() / "class" / "Week 1"; }
  fs::path lib() const { return root_.path() / "class" / "lib"; }
  fs::path outside() const { return root_.path() / "outside"; }

  // In home, drives A and B mapped, wide enough that no message wraps.
  void start(TmuxPane& pane, std::vector<std::string> args, std::vector<std::string> env = {}) const {
    PaneRun run;
    run.cwd = home();
    run.args = std::move(args);
    run.env = {"LC_ALL=C.UTF-8", "TERM=xterm-256color", "PIKOSEL_DRIVE_A=" + home().string(),
               "PIKOSEL_DRIVE_B=" + (root_.path() / "class").string()};
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.cols = 250;
    ASSERT_TRUE(pane.start(run)) << pane.capture();
  }

  ScratchDir root_;
};

TEST_F(HostPaths, ADirectoryInsideADriveIsListedAndRecordedInItsDosForm) {
  TmuxPane pane;
  start(pane, {week().string()});
  ASSERT_TRUE(pane.wait_for_text("B:\\week1~1\\kame.lg")) << pane.capture();
  EXPECT_NE(pane.capture().find("指定ディレクトリ"), std::string::npos) << pane.capture();
  EXPECT_EQ(tmux_harness::columns_text(pane.row(5), 13, 8), "TORI    ") << pane.capture();
  pane.send_keys({"Enter"});
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  EXPECT_EQ(tmux_harness::read_bytes(home() / "TEMP.$$$"),
            ";1\r\n;B:\\week1~1\\\r\nto startup\r\n   load b:\\week1~1\\KAME.LG\r\n   setfile "
            "b:\\week1~1\\KAME.LG\r\nend\r\n");
}

TEST_F(HostPaths, OneOutsideEveryDriveEndsWithStatusTwoBeforeTheScreen) {
  TmuxPane pane;
  start(pane, {outside().string()});
  EXPECT_EQ(pane.wait_for_exit(), 2) << pane.capture();
  const std::string message = "pikosel: the directory " + outside().string() + " lies outside every drive (A: is " +
                              home().string() + ", B: is " + (root_.path() / "class").string() +
                              "); PIKOSEL_DRIVE_X=DIRECTORY makes a host directory drive X:";
  EXPECT_EQ(pane.row(0), message) << pane.capture();
  EXPECT_EQ(pane.row(1), "") << pane.capture();
  EXPECT_FALSE(fs::exists(home() / "TEMP.$$$"));
}

TEST_F(HostPaths, PikotlibAsAHostPathGivesTheCommentsAndOneThatNamesNothingIsTold) {
  {
    TmuxPane pane;
    start(pane, {}, {"PIKOTLIB=" + lib().string()});
    ASSERT_TRUE(pane.wait_for_text("えんをかく")) << pane.capture();
    pane.send_keys({"Escape"});
    EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
    EXPECT_EQ(pane.capture().find("pikosel:"), std::string::npos) << pane.capture();
  }
  TmuxPane pane;
  start(pane, {}, {"PIKOTLIB=Z:\\LIB"});
  ASSERT_TRUE(pane.wait_for_text("A:\\circle.lg")) << pane.capture();
  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  EXPECT_NE(pane.capture().find("pikosel: PIKOTLIB=Z:\\LIB names no directory: no comments are shown"),
            std::string::npos)
      << pane.capture();
}

// banana100.lg to banana130.lg all show as aliases (BANANA~1 to BANAN~31),
// so that only the host name tells banana120.lg from the rest.
TEST(HostNamesInTmux, TypedAndPastedLettersReachTheHostNameBehindAnAlias) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  for (const bool paste : {false, true}) {
    SCOPED_TRACE(paste ? "pasted" : "typed");
    ScratchDir dir;
    for (int i = 100; i <= 130; ++i) tmux_harness::write_bytes(dir.path() / ("banana" + std::to_string(i) + ".lg"), "");
    PaneRun run;
    run.cwd = dir.path();
    run.args = {"-p", (dir.path() / "picked").string()};
    run.env = {"LC_ALL=C.UTF-8", "TERM=xterm-256color"};
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run)) << pane.capture();
    ASSERT_TRUE(pane.wait_for_text("A:\\banana~1.lg")) << pane.capture();
    // Typed letters more than a second apart start afresh: on a loaded
    // machine that can happen, and a blank (no jump character) then starts
    // the next try from the first entry, where a failed one leaves the
    // highlight.
    bool reached = false;
    for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
      pane.send_text(" ");
      if (paste) {
        pane.send_text("banana12");
      } else {
        for (const char c : std::string("banana12")) pane.send_text(std::string(1, c));
      }
      reached = pane.wait_for_text("A:\\banan~21.lg", std::chrono::seconds(5));
    }
    ASSERT_TRUE(reached) << pane.capture();
    pane.send_keys({"Enter"});
    EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
    EXPECT_EQ(tmux_harness::read_bytes(dir.path() / "picked"), (dir.path() / "banana120.lg").string() + "\n");
  }
}

}  // namespace
