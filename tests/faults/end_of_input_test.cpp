// The real program when its input ends: keys from a file that runs out
// (in the key loop or in the middle of a typed answer), and a terminal that
// hangs up, with SIGHUP at its default and ignored as under nohup. Each run
// must end by itself, and without spinning: its processor time stays far
// below a second.
#include <signal.h>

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
using fault_child::PtyProgram;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;
using namespace std::chrono_literals;

constexpr double MOST_CPU_SECONDS = 0.5;

const char F2[] = "\x1bOQ";
const char F3[] = "\x1bOR";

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

  const ChildEnd end = fault_child::run_child(run, 5s);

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

}  // namespace
