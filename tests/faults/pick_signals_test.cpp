// The hand-over file (kept with --hand-over) and the picked path, both or
// neither: signals that come before the hand-over file is committed (one
// fsync made slow) end the run with 128 + n and leave both files as they
// were; signals that come after it, while the path is still to be written,
// let the run finish with 0 and the path delivered; for -p FILE and -p -,
// with unnamed temporary files and without them. Nothing is left behind, and a later start clears
// what a killed run left beside the pick file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "support/child_process.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using fault_child::leftovers;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;

const char OLD_RECORD[] = ";0\r\n;\r\n";

class PickSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "SUB");
    write_bytes(dir_.path() / "kame.lg", "fd 1\r\n");
  }

  // The program on a terminal of its own in the list directory, standard
  // output to the file out; the shim preloaded with the settings given.
  PtyChild start(const std::string& target, const std::vector<std::string>& shim) {
    const fs::path dir = dir_.path();
    const fs::path out = out_.path() / "stdout";
    std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PIKOSEL_DRIVE_A=" + dir.string(),
                                    std::string("LD_PRELOAD=") + SLOW_SYNC_SHIM};
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    env.insert(env.end(), shim.begin(), shim.end());
    return PtyChild([dir, out, target, env] {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::chdir(dir.c_str()) != 0) return 126;
      for (const std::string& setting : env) ::putenv(const_cast<char*>(setting.c_str()));
      char binary[] = PIKOSEL_BINARY;
      char pick[] = "-p";
      char hand_over[] = "--hand-over";
      std::string target_text = target;
      char* argv[] = {binary, pick, target_text.data(), hand_over, nullptr};
      ::execv(binary, argv);
      return 127;
    });
  }

  ScratchDir dir_;
  ScratchDir out_;
  ScratchDir picks_;
};

TEST_F(PickSignals, TwoSignalsEndTheRunWithBothFilesOrNeither) {
  // The fsyncs of a run that picks: the hand-over file (1, before its
  // commit) and its directory (2), then the pick file (3) and its
  // directory (4).
  const struct {
    const char* what;
    bool to_stdout;
    int slow_fsync;
    int status;  // after SIGTERM, then SIGINT: 0, or 128 + the first of them
  } rows[] = {
      {"-p FILE, the hand-over file slow: neither", false, 1, 143},
      {"-p FILE, the hand-over file's directory slow: both", false, 2, 0},
      {"-p FILE, the pick file itself slow: both", false, 3, 0},
      {"-p FILE, in place, its directory slow: both", false, 4, 0},
      {"-p -, the hand-over file slow: neither", true, 1, 143},
      {"-p -, the hand-over file's directory slow: both", true, 2, 0},
  };
  for (const bool unnamed : {true, false}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (unnamed ? "" : ", without unnamed files"));
      const fs::path choice = picks_.path() / "choice";
      const fs::path mark = out_.path() / "slow";
      write_bytes(choice, "old\n");
      write_bytes(dir_.path() / "TEMP.$$$", OLD_RECORD);
      fs::remove(mark);
      std::vector<std::string> shim = {"SHIM_SLOW_FSYNC=" + std::to_string(row.slow_fsync),
                                       "SHIM_MARK=" + mark.string()};
      if (!unnamed) shim.push_back("SHIM_NO_TMPFILE=1");
      PtyChild program = start(row.to_stdout ? "-" : choice.string(), shim);
      ASSERT_TRUE(program.wait_for_output("Page 1/1")) << program.output();
      program.type("\r");
      ASSERT_GT(program.pid(), 0);
      // A program that ended before the moment is reaped: no signal may go
      // to its number then.
      int early = -1;
      ASSERT_TRUE(tmux_harness::wait_until([&] {
        early = program.wait_for_exit_within(10);
        return early >= 0 || fs::exists(mark);
      })) << program.output();
      ASSERT_LT(early, 0) << "ended before the slow fsync: " << program.output();
      ::kill(program.pid(), SIGTERM);
      ::kill(program.pid(), SIGINT);
      const int status = program.wait_for_exit();
      // The two may come as one, and then the lower number first.
      if (row.status == 0) {
        EXPECT_EQ(status, 0);
      } else {
        EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status;
      }
      const bool done = row.status == 0;
      EXPECT_EQ(read_bytes(dir_.path() / "TEMP.$$$").find("   load KAME.LG\r\n") != std::string::npos, done)
          << read_bytes(dir_.path() / "TEMP.$$$");
      const std::string path = fs::canonical(dir_.path()).string() + "/kame.lg\n";
      EXPECT_EQ(read_bytes(choice), done && !row.to_stdout ? path : "old\n");
      EXPECT_EQ(read_bytes(out_.path() / "stdout"), row.to_stdout && done ? path : "");
      EXPECT_EQ(leftovers(picks_.path()), std::vector<std::string>{});
      EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
    }
  }
}

TEST_F(PickSignals, AStartClearsWhatAKilledRunLeftBesideThePickFile) {
  const fs::path left = picks_.path() / ".pikosel-4000000.vm-AbC123";
  write_bytes(left, "half a path");
  // Older than a minute: whoever wrote it is done with it.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  fs::last_write_time(left, old);
  write_bytes(picks_.path() / "keep.txt", "not the program's");
  PtyChild program = start((picks_.path() / "choice").string(), {});
  ASSERT_TRUE(program.wait_for_output("Page 1/1")) << program.output();
  program.type("\x1b");
  EXPECT_EQ(program.wait_for_exit(), 130);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(picks_.path() / "keep.txt"));
  EXPECT_FALSE(fs::exists(picks_.path() / "choice"));
}

}  // namespace
