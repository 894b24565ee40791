// The mouse with the real program in tmux: the SGR reports a terminal sends
// are written into the pane's input (tmux passes them on as they are), and
// the screen, the hand-over file and the pane's mouse modes show the rest.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::program_pid;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

const char HAND_OVER[] = "TEMP.$$$";
const char LIST_SHOWN[] = "円をかきます";
// The pane's mouse modes: any button reports, and their SGR form ("11").
std::string mouse_modes(const TmuxPane& pane) {
  std::string modes = pane.display("#{mouse_any_flag}#{mouse_sgr_flag}");
  while (!modes.empty() && (modes.back() == '\n' || modes.back() == '\r')) modes.pop_back();
  return modes;
}

// What a terminal sends for a press and release of the left button on a
// screen cell (column and row from 0).
std::string click(int col, int row) {
  const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}
std::string wheel_down() { return "\x1b[<65;40;12M"; }
std::string wheel_up() { return "\x1b[<64;40;12M"; }

// Cells of the sample list: CIRCLE, FLOWER, HELLO on row 5.
constexpr int FLOWER_COL = 13;
constexpr int HELLO_COL = 24;
constexpr int GRID_ROW = 5;
constexpr int KEY_BAR_ROW = 23;
constexpr int F2_LABEL_COL = 20;

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    tmux_harness::copy_examples(dir_.path());
  }

  PaneRun run(std::vector<std::string> env = {}) const {
    PaneRun run;
    run.cwd = dir_.path();
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.record_terminal_state = true;
    return run;
  }

  // Ended with status, the terminal as it was found: mouse reports off.
  static void expect_clean_exit(TmuxPane& pane, int status) {
    EXPECT_EQ(pane.wait_for_exit(), status) << pane.capture();
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_EQ(pane.modes(), pane.modes_before());
    EXPECT_EQ(mouse_modes(pane), "00");
  }

  ScratchDir dir_;
};

TEST_F(Mouse, ClickMovesTheHighlightAndDoubleClickPicks) {
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run())) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text(LIST_SHOWN)) << pane.capture();
  EXPECT_EQ(mouse_modes(pane), "11");

  pane.send_bytes(click(FLOWER_COL + 5, GRID_ROW));
  ASSERT_TRUE(pane.wait_for_text("花びら１２枚の花")) << pane.capture();
  EXPECT_NE(pane.capture().find("A:\\flower.lg"), std::string::npos) << pane.capture();

  // Two clicks, each as the terminal sends it when it comes.
  pane.send_bytes(click(HELLO_COL, GRID_ROW));
  pane.send_bytes(click(HELLO_COL + 7, GRID_ROW));

  expect_clean_exit(pane, 0);
  EXPECT_EQ(tmux_harness::read_bytes(dir_.path() / HAND_OVER),
            ";0\r\n;\r\nto startup\r\n   load HELLO.LG\r\n   setfile HELLO.LG\r\nend\r\n");
}

// A GNU screen started in a tmux pane has STY and the TMUX it inherited:
// screen would hold Esc back, so the terminal is not asked for the mouse.
TEST_F(Mouse, StaysOffWhereStyIsSetWhateverTmuxSays) {
  TmuxPane pane;
  PaneRun inside_screen = run({"STY=1234.pts-0.host", "TMUX=/tmp/tmux-0/default,1,0"});
  for (std::string& setting : inside_screen.env) {
    if (setting.rfind("TERM=", 0) == 0) setting = "TERM=screen";
  }
  ASSERT_TRUE(pane.start(inside_screen)) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text(LIST_SHOWN)) << pane.capture();
  EXPECT_EQ(mouse_modes(pane), "00");
  pane.send_keys({"Escape"});
  expect_clean_exit(pane, 0);
}

TEST_F(Mouse, WheelTurnsThePagesBothWays) {
  for (int i = 0; i < 70; ++i) tmux_harness::write_bytes(dir_.path() / ("f" + std::to_string(i) + ".lg"), "");
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run())) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text("Page 1/2")) << pane.capture();

  pane.send_bytes(wheel_down());
  ASSERT_TRUE(pane.wait_for_text("Page 2/2")) << pane.capture();
  pane.send_bytes(wheel_up());
  ASSERT_TRUE(pane.wait_for_text("Page 1/2")) << pane.capture();
  pane.send_bytes(wheel_up());
  ASSERT_TRUE(pane.wait_for_text("Page 2/2")) << pane.capture();
  pane.send_keys({"Escape"});

  expect_clean_exit(pane, 0);
}

TEST_F(Mouse, KeyBarLabelIsItsKeyAndATypedAnswerIgnoresTheMouse) {
  fs::create_directory(dir_.path() / "work");
  tmux_harness::write_bytes(dir_.path() / "work" / "kame.lg", "");
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run())) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text(LIST_SHOWN)) << pane.capture();

  pane.send_bytes(click(F2_LABEL_COL, KEY_BAR_ROW));
  ASSERT_TRUE(pane.wait_for_text("ﾃﾞｨﾚｸﾄﾘ=")) << pane.capture();
  pane.send_text("wo");
  ASSERT_TRUE(pane.wait_for_text("ﾃﾞｨﾚｸﾄﾘ= wo")) << pane.capture();
  // Nothing of these is typed, nor ends the answer.
  pane.send_bytes(click(F2_LABEL_COL, KEY_BAR_ROW) + click(FLOWER_COL, GRID_ROW) + wheel_down() + "\x1b[<0;5");
  pane.send_bytes(";5M");
  pane.send_text("rk");
  ASSERT_TRUE(pane.wait_for_text("ﾃﾞｨﾚｸﾄﾘ= work")) << pane.capture();
  const std::string answer_line = pane.row(24);
  EXPECT_EQ(answer_line.substr(answer_line.find_last_not_of(' ') + 1 - 4), "work") << pane.capture();
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for_text("KAME")) << pane.capture();
  pane.send_keys({"Escape"});

  expect_clean_exit(pane, 0);
}

TEST_F(Mouse, ClickOnAMessageScreenIsTheKey) {
  tmux_harness::write_bytes(dir_.path() / HAND_OVER, ";1\r\nnot a record\r\n");
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run())) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text("テンポラリ・ファイルに異常があります。")) << pane.capture();

  pane.send_bytes(click(40, 12));
  ASSERT_TRUE(pane.wait_for_text(LIST_SHOWN)) << pane.capture();
  pane.send_keys({"Escape"});

  expect_clean_exit(pane, 0);
}

TEST_F(Mouse, PikoselMouseZeroSendsNoMouseMode) {
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run({"PIKOSEL_MOUSE=0"}))) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text(LIST_SHOWN)) << pane.capture();
  EXPECT_EQ(mouse_modes(pane), "00");

  // A report that comes all the same does nothing: Right then goes from
  // the first file to the second.
  pane.send_bytes(click(HELLO_COL, GRID_ROW));
  pane.send_keys({"Right"});
  ASSERT_TRUE(pane.wait_for_text("花びら１２枚の花")) << pane.capture();
  pane.send_keys({"Escape"});

  expect_clean_exit(pane, 0);
}

// GNU screen holds a lone Esc back while its window takes the mouse: there
// the mouse stays off unless asked for, and Esc leaves at once.
TEST_F(Mouse, GnuScreenKeepsTheMouseOffUnlessAsked) {
  if (!tmux_harness::program_available("screen")) GTEST_SKIP() << "GNU screen is not installed";
  struct Row {
    const char* name;
    std::vector<std::string> env;
    const char* modes;
  };
  const Row rows[] = {
      {"by default", {}, "00"},
      {"PIKOSEL_MOUSE=1", {"PIKOSEL_MOUSE=1"}, "11"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir work;
    const fs::path sockets = work.path() / "screen";
    fs::create_directories(sockets);
    ::chmod(sockets.c_str(), 0700);
    tmux_harness::write_bytes(work.path() / "screenrc",
                              "startup_message off\nautodetach off\ndefutf8 on\nvbell off\nhardstatus off\n");
    PaneRun through_screen;
    through_screen.cwd = dir_.path();
    through_screen.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};  // TERM: screen's own
    through_screen.env.insert(through_screen.env.end(), row.env.begin(), row.env.end());
    through_screen.terminal = {"env", "SCREENDIR=" + sockets.string(), "screen", "-c",
                               (work.path() / "screenrc").string()};
    TmuxPane pane;
    ASSERT_TRUE(pane.start(through_screen)) << pane.capture();
    ASSERT_TRUE(pane.wait_for_text(LIST_SHOWN)) << pane.capture();
    EXPECT_EQ(mouse_modes(pane), row.modes);
    if (std::string(row.modes) == "00") {
      pane.send_keys({"Escape"});
      EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
    } else {
      // Taken: a click moves the highlight; Esc then needs a key after it.
      pane.send_bytes(click(FLOWER_COL, GRID_ROW));
      ASSERT_TRUE(pane.wait_for_text("花びら１２枚の花")) << pane.capture();
      pane.send_keys({"Escape", "Escape"});
      EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
    }
  }
}

TEST_F(Mouse, ReportsAreOffAfterEveryWayOut) {
  enum class Way { key, sigterm };
  struct Row {
    const char* name;
    Way way;
    const char* key;  // tmux key name
    int status;       // -1: the pane's shell ends too, and no status is left
  };
  const Row rows[] = {
      {"Esc", Way::key, "Escape", 0},
      {"SIGTERM", Way::sigterm, nullptr, 128 + SIGTERM},
      // Ctrl-C reaches the shell of the pane as well, which ends with it;
      // the dead pane keeps the mouse modes the program left (though not
      // its cursor).
      {"Ctrl-C", Way::key, "C-c", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run())) << pane.capture();
    ASSERT_TRUE(pane.wait_for_text(LIST_SHOWN)) << pane.capture();
    ASSERT_EQ(mouse_modes(pane), "11");
    if (row.way == Way::key) {
      pane.send_keys({row.key});
    } else {
      const pid_t pid = program_pid(pane);
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, SIGTERM), 0);
    }
    if (row.status >= 0) {
      expect_clean_exit(pane, row.status);
      continue;
    }
    ASSERT_TRUE(tmux_harness::wait_until([&pane] { return pane.display("#{pane_dead}").rfind('1', 0) == 0; }))
        << pane.capture();
    EXPECT_EQ(mouse_modes(pane), "00");
  }
}

}  // namespace
