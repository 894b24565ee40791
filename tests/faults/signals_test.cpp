// The real program in a terminal, hit by signals where it waits: at the key
// loop, in the middle of a typed answer, and while a drive search runs. A
// signal that ends it gives the terminal back as it was and ends it with
// 128 + the signal's number, and the hand-over file of the run before stays
// byte for byte; a stop and a continue leave it working.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::program_pid;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;
using tmux_harness::write_bytes;
using namespace std::chrono_literals;

const char OLD_RECORD[] = ";0\r\n;\r\n";
const char KEY_BAR[] = "f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ";
const char SEARCHING[] = "を探索中";

class Signals : public ::testing::Test {
 protected:
  // One wide tree for every search: long enough to walk that a signal sent
  // when the progress window shows comes while the walk goes on.
  static void SetUpTestSuite() {
    tree_ = std::make_unique<ScratchDir>();
    for (int i = 0; i < 200; ++i) {
      const fs::path top = tree_->path() / ("D" + std::to_string(i));
      for (int j = 0; j < 200; ++j) fs::create_directories(top / ("E" + std::to_string(j)));
      write_bytes(top / "found.lg", "fd 1\r\n");
    }
  }
  static void TearDownTestSuite() { tree_.reset(); }

  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  static std::unique_ptr<ScratchDir> tree_;
};

std::unique_ptr<ScratchDir> Signals::tree_;

enum class Phase { key_loop, typed_answer, drive_search };

// Brings the program to the phase; false when it does not get there.
bool reach(TmuxPane& pane, Phase phase) {
  if (!pane.wait_for_text("A:\\circle.lg")) return false;
  switch (phase) {
    case Phase::key_loop:
      return true;
    case Phase::typed_answer:
      pane.send_keys({"F2"});
      if (!pane.wait_for_text("ﾃﾞｨﾚｸﾄﾘ=")) return false;
      pane.send_text("\\su");
      return pane.wait_for_text("\\su");
    case Phase::drive_search:
      pane.send_keys({"F3"});
      if (!pane.wait_for_text("ﾄﾞﾗｲﾌﾞ=")) return false;
      pane.send_text("B");
      pane.send_keys({"Enter"});
      return pane.wait_for_text(SEARCHING, 10s);
  }
  return false;
}

TEST_F(Signals, EndingSignalsGiveTheTerminalBackAndLeaveTheHandOverFile) {
  struct Row {
    const char* name;
    Phase phase;
  };
  const Row phases[] = {
      {"at the key loop", Phase::key_loop},
      {"in a typed answer", Phase::typed_answer},
      {"during a drive search", Phase::drive_search},
  };
  for (const Row& phase : phases) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(phase.name) + ", signal " + std::to_string(signal_number));
      ScratchDir dir;
      fs::create_directory(dir.path() / "sub");
      write_bytes(dir.path() / "circle.lg", "fd 1\r\n");
      write_bytes(dir.path() / "TEMP.$$$", OLD_RECORD);
      PaneRun run;
      run.cwd = dir.path();
      run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "PIKOSEL_DRIVE_A=" + dir.path().string(),
                 "PIKOSEL_DRIVE_B=" + tree_->path().string()};
      run.record_terminal_state = true;
      TmuxPane pane;
      ASSERT_TRUE(pane.start(run)) << pane.capture();
      ASSERT_TRUE(reach(pane, phase.phase)) << pane.capture();
      const pid_t pid = program_pid(pane);
      ASSERT_GT(pid, 0);

      ASSERT_EQ(::kill(pid, signal_number), 0);

      EXPECT_EQ(pane.wait_for_exit(), 128 + signal_number) << pane.capture();
      EXPECT_EQ(pane.stty_after(), pane.stty_before());
      EXPECT_EQ(pane.modes(), pane.modes_before());
      EXPECT_EQ(read_bytes(dir.path() / "TEMP.$$$"), OLD_RECORD);
      EXPECT_EQ(fault_child::leftovers(dir.path()), std::vector<std::string>{});
    }
  }
}

// The same program where no drive search is needed: without the wide tree,
// whose making and removal are slow.
class SignalsWithoutSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }
};

// Every catchable signal whose default action ends the process, at the key
// loop: the terminal's mode (stty -a) and tmux's modes as before the run,
// the status 128 + n of the default action, the old record untouched.
TEST_F(SignalsWithoutSearch, EveryEndingSignalGivesTheTerminalBack) {
  struct Row {
    const char* name;
    int signal_number;
  };
  const Row rows[] = {
      {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT}, {"SIGTERM", SIGTERM},
      {"SIGPIPE", SIGPIPE},     {"SIGALRM", SIGALRM}, {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
      {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU}, {"SIGSEGV", SIGSEGV},
      {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},   {"SIGILL", SIGILL},   {"SIGABRT", SIGABRT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    write_bytes(dir.path() / "circle.lg", "fd 1\r\n");
    write_bytes(dir.path() / "TEMP.$$$", OLD_RECORD);
    PaneRun run;
    run.cwd = dir.path();
    // A sanitizer build would answer the crash signals with its own report.
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "PIKOSEL_DRIVE_A=" + dir.path().string(),
               "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"};
    run.record_terminal_state = true;
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run)) << pane.capture();
    ASSERT_TRUE(reach(pane, Phase::key_loop)) << pane.capture();
    const pid_t pid = program_pid(pane);
    ASSERT_GT(pid, 0);

    ASSERT_EQ(::kill(pid, row.signal_number), 0);

    EXPECT_EQ(pane.wait_for_exit(), 128 + row.signal_number) << pane.capture();
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_EQ(pane.modes(), pane.modes_before());
    EXPECT_EQ(read_bytes(dir.path() / "TEMP.$$$"), OLD_RECORD);
  }
}

// The terminal closed under the program (its window closed): the end of
// input on a terminal is a hang-up, even where SIGHUP itself is ignored
// (here, so that the read is what ends it). Nothing is written; status 129.
TEST_F(SignalsWithoutSearch, TerminalClosedUnderTheProgramIsAHangUp) {
  // ESC would rewrite this record without its procedure.
  const char record[] = ";0\r\n;\r\nto startup\r\n   load CIRCLE.LG\r\nend\r\n";
  for (Phase phase : {Phase::key_loop, Phase::typed_answer}) {
    SCOPED_TRACE(phase == Phase::key_loop ? "at the key loop" : "in a typed answer");
    ScratchDir dir;
    fs::create_directory(dir.path() / "sub");
    write_bytes(dir.path() / "circle.lg", "fd 1\r\n");
    write_bytes(dir.path() / "TEMP.$$$", record);
    PaneRun run;
    run.cwd = dir.path();
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "PIKOSEL_DRIVE_A=" + dir.path().string()};
    run.terminal = {"sh", "-c", "trap '' HUP; exec \"$@\"", "sh"};
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run)) << pane.capture();
    ASSERT_TRUE(reach(pane, phase)) << pane.capture();

    pane.close_terminal();

    EXPECT_EQ(pane.wait_for_exit(), 128 + SIGHUP);
    EXPECT_EQ(read_bytes(dir.path() / "TEMP.$$$"), record);
    EXPECT_EQ(fault_child::leftovers(dir.path()), std::vector<std::string>{});
  }
}

// SIGTSTP where no shell could continue the program (the pane's shell has
// no job control) and a plain stop: both followed by SIGCONT, after which
// the program goes on as if nothing happened and ends with ESC.
TEST_F(Signals, StopAndContinueLeaveTheProgramWorking) {
  struct Row {
    const char* name;
    Phase phase;
    std::vector<std::string> then;  // keys that bring it back to the key loop
    const char* record;             // what ESC leaves in TEMP.$$$
  };
  const Row rows[] = {
      {"at the key loop", Phase::key_loop, {}, ";0\r\n;\r\n"},
      {"in a typed answer", Phase::typed_answer, {"b", "Enter"}, ";1\r\n;A:\\sub\\\r\n"},
      {"during a drive search", Phase::drive_search, {}, ";2\r\n;B\r\n"},
  };
  for (const Row& row : rows) {
    for (int stop : {SIGTSTP, SIGSTOP}) {
      SCOPED_TRACE(std::string(row.name) + (stop == SIGTSTP ? ", SIGTSTP" : ", SIGSTOP"));
      ScratchDir dir;
      fs::create_directory(dir.path() / "sub");
      write_bytes(dir.path() / "circle.lg", "fd 1\r\n");
      write_bytes(dir.path() / "sub" / "inner.lg", "fd 2\r\n");
      write_bytes(dir.path() / "TEMP.$$$", OLD_RECORD);
      PaneRun run;
      run.cwd = dir.path();
      run.env = {"LANG=C.UTF-8",
                 "LC_ALL=C.UTF-8",
                 "TERM=xterm",
                 "ESCDELAY=50",
                 "PIKOSEL_DRIVE_A=" + dir.path().string(),
                 "PIKOSEL_DRIVE_B=" + tree_->path().string()};
      run.record_terminal_state = true;
      TmuxPane pane;
      ASSERT_TRUE(pane.start(run)) << pane.capture();
      ASSERT_TRUE(reach(pane, row.phase)) << pane.capture();
      const pid_t pid = program_pid(pane);
      ASSERT_GT(pid, 0);

      ASSERT_EQ(::kill(pid, stop), 0);
      ASSERT_EQ(::kill(pid, SIGCONT), 0);

      EXPECT_EQ(pane.wait_for_exit(300ms), -1) << "still running";
      for (const std::string& key : row.then) {
        if (key == "Enter") {
          pane.send_keys({"Enter"});
        } else {
          pane.send_text(key);
        }
      }
      // The rest of the search of the big tree: far longer under the
      // sanitizers or on a loaded machine than the usual wait.
      ASSERT_TRUE(pane.wait_for(
          [](const std::string& screen) {
            return screen.find(KEY_BAR) != std::string::npos && screen.find(SEARCHING) == std::string::npos;
          },
          90s))
          << pane.capture();
      pane.send_keys({"Escape"});
      EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
      EXPECT_EQ(pane.stty_after(), pane.stty_before());
      EXPECT_EQ(pane.modes(), pane.modes_before());
      EXPECT_EQ(read_bytes(dir.path() / "TEMP.$$$"), row.record);
      EXPECT_EQ(fault_child::leftovers(dir.path()), std::vector<std::string>{});
    }
  }
}

}  // namespace
