// The real program when its input ends: keys from a file that runs out
// (in the key loop or in the middle of a typed answer), and a terminal that
// hangs up, with SIGHUP at its default and ignored as under nohup. Each run
// must end by itself, and without spinning: its processor time stays far
// below a second.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using fault_child::ChildEnd;
using fault_child::ChildRun;
using fault_child::F3;
using fault_child::PtyProgram;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;
using namespace std::chrono_literals;

constexpr double MOST_CPU_SECONDS = 0.5;

const char F2[] = "\x1bOQ";

void make_start_directory(const fs::path& dir) {
  fs::create_directories(dir / "sub");
  write_bytes(dir / "circle.lg", "fd 1\r\n");
  write_bytes(dir / "sub" / "inner.lg", "fd 2\r\n");
}

TEST(EndOfInput, KeysThatRunOutEndTheProgramQuietly) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string keys;
  };
  const Row rows[] = {
      {"no keys at all", {}, ""},
      {"in the key loop after a move", {}, "\x1b[C"},
      {"in a typed directory", {}, std::string(F2) + "\\su"},
      {"in a typed drive list", {}, std::string(F3) + "A"},
      {"in a new file's name", {"/E"}, "\rmemo"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    make_start_directory(dir.path());
    ChildRun run;
    run.cwd = dir.path();
    run.args = row.args;
    run.env = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C", "PIKOSEL_DRIVE_A=" + dir.path().string()};
    run.input = row.keys;

    const ChildEnd end = fault_child::run_child(run, 10s);

    EXPECT_EQ(end.status, 0) << fault_child::screen_text(fault_child::screen_of(end.out));
    EXPECT_LT(end.cpu_seconds, MOST_CPU_SECONDS);
    // The end of input is ESC: with no hand-over file, none is made.
    EXPECT_FALSE(fs::exists(dir.path() / "TEMP.$$$"));
  }
}

// With no standard input at all (descriptor 0 closed), the program must
// still take it as the end of input and end.
TEST(EndOfInput, ClosedStandardInputIsTheEndOfInput) {
  ScratchDir dir;
  make_start_directory(dir.path());
  ChildRun run;
  run.cwd = dir.path();
  run.env = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C"};
  run.stdin_closed = true;

  const ChildEnd end = fault_child::run_child(run, 10s);

  EXPECT_EQ(end.status, 0);
  EXPECT_LT(end.cpu_seconds, MOST_CPU_SECONDS);
}

TEST(EndOfInput, HangUpEndsTheProgramWithoutSpinning) {
  struct Row {
    const char* name;
    bool in_typed_answer;
    bool ignore_hang_up;
    int status;
  };
  const Row rows[] = {
      {"key loop", false, false, 128 + SIGHUP},
      {"key loop, SIGHUP ignored: the closed terminal is a hang-up all the same", false, true, 128 + SIGHUP},
      {"typed answer", true, false, 128 + SIGHUP},
      {"typed answer, SIGHUP ignored", true, true, 128 + SIGHUP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    make_start_directory(dir.path());
    PtyProgram program(dir.path(), {},
                       {"TERM=xterm", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_CONSOLE=terminal",
                        "PIKOSEL_DRIVE_A=" + dir.path().string()},
                       row.ignore_hang_up);
    ASSERT_TRUE(program.wait_for_output("circle.lg")) << program.output();
    if (row.in_typed_answer) {
      const size_t from = program.output().size();
      program.type(F2);
      // The screen is drawn cell by cell: the prompt's "=" shows it is up.
      ASSERT_TRUE(program.wait_for_output("=", from)) << program.output().substr(from);
      program.type("\\su");
    }

    program.hang_up();

    EXPECT_EQ(program.wait_for_exit(10s), row.status);
    EXPECT_LT(program.cpu_seconds(), MOST_CPU_SECONDS);
    EXPECT_FALSE(fs::exists(dir.path() / "TEMP.$$$"));
  }
}

// A terminal that hangs up while a drive search runs, with no SIGHUP to tell
// (ignored, as under nohup): the search notices within a second and the
// program ends as on SIGHUP, the hand-over file untouched. The tree takes
// some seconds to walk, so an end that waits for the walk shows.
TEST(EndOfInput, HangUpDuringADriveSearchEndsItAtOnce) {
  ScratchDir dir;
  make_start_directory(dir.path() / "a");
  const std::string old_record = ";0\r\n;\r\nto startup\r\n   load OLD.LG\r\n   setfile OLD.LG\r\nend\r\n";
  write_bytes(dir.path() / "a" / "TEMP.$$$", old_record);
  fs::create_directory(dir.path() / "b");
  for (int i = 0; i < 150; ++i) {
    const std::string top = (dir.path() / "b" / ("D" + std::to_string(i))).string();
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    for (int j = 0; j < 200; ++j) ::mkdir((top + "/E" + std::to_string(j)).c_str(), 0755);
  }
  write_bytes(dir.path() / "b" / "D0" / "found.lg", "fd 1\r\n");
  PtyProgram program(
      dir.path() / "a", {},
      {"TERM=xterm", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_CONSOLE=terminal",
       "PIKOSEL_DRIVE_A=" + (dir.path() / "a").string(), "PIKOSEL_DRIVE_B=" + (dir.path() / "b").string()},
      true);
  ASSERT_TRUE(program.wait_for_output("circle.lg")) << program.output();
  size_t from = program.output().size();
  program.type(F3);
  ASSERT_TRUE(program.wait_for_output("=", from)) << program.output().substr(from);
  from = program.output().size();
  program.type("b\r");
  // Drawn cell by cell: one character of "を探索中" shows the window.
  ASSERT_TRUE(program.wait_for_output("索", from)) << program.output().substr(from);

  const auto hung_up = std::chrono::steady_clock::now();
  program.hang_up();

  EXPECT_EQ(program.wait_for_exit(10s), 128 + SIGHUP);
  const auto noticed = std::chrono::steady_clock::now() - hung_up;
  RecordProperty("ms_to_exit",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count()));
  EXPECT_LT(noticed, 1s);
  EXPECT_EQ(read_bytes(dir.path() / "a" / "TEMP.$$$"), old_record);
}

}  // namespace
