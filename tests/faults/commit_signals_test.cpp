// The real program hit at random moments of its run, the moment of the
// hand-over write among them: an ending signal either cancels the write
// (status 128 + n, the old TEMP.$$$ kept) or comes after the commit (status
// 0, the new one in place), never anything between. SIGKILL may cut the
// run anywhere; the file is never torn, and no temporary file is left once
// a later run has finished.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "support/tmux_harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fault_child::leftovers;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;
using Clock = std::chrono::steady_clock;

// The old record names source 1; the run lists the start directory (".")
// and so hands over source 0 when it ends with Esc (end of input).
const std::string OLD_RECORD = ";1\r\n;A:\\SUB\\\r\n";
const std::string NEW_RECORD = ";0\r\n;\r\n";

class CommitSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "SUB");
    write_bytes(dir_.path() / "A.LG", "fd 1\r\n");
    write_bytes(dir_.path() / "SUB" / "B.LG", "fd 2\r\n");
    env_text_ = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C", "PIKOSEL_DRIVE_A=" + dir_.path().string()};
    for (std::string& text : env_text_) env_.push_back(text.data());
    env_.push_back(nullptr);
  }

  // Starts the program in the start directory; its output and input are
  // /dev/null.
  pid_t start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    char binary[] = PIKOSEL_BINARY;
    char dot[] = ".";
    char* argv[] = {binary, dot, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, binary, &actions, nullptr, argv, env_.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // How long a whole run takes here (the shortest of a few).
  Clock::duration run_time() {
    Clock::duration shortest = std::chrono::seconds(1);
    for (int i = 0; i < 5; ++i) {
      write_bytes(dir_.path() / "TEMP.$$$", OLD_RECORD);
      const auto began = Clock::now();
      const pid_t pid = start();
      EXPECT_EQ(fault_child::reap(pid), 0);
      shortest = std::min(shortest, Clock::now() - began);
    }
    EXPECT_EQ(read_bytes(dir_.path() / "TEMP.$$$"), NEW_RECORD);
    return shortest;
  }

  std::string hand_over() const { return read_bytes(dir_.path() / "TEMP.$$$"); }

  ScratchDir dir_;
  std::vector<std::string> env_text_;
  std::vector<char*> env_;
};

TEST_F(CommitSignals, StatusAlwaysTellsWhichFileIsInPlace) {
  const Clock::duration whole = run_time();
  std::mt19937 random(20261220);
  std::uniform_int_distribution<long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int cancelled = 0;
  int finished = 0;
  for (int run = 0; run < 1200; ++run) {
    const int signal_number = signals[run % 3];
    write_bytes(dir_.path() / "TEMP.$$$", OLD_RECORD);
    const long wait_us = delay(random);
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    ::kill(pid, signal_number);
    const int status = fault_child::reap(pid);
    const std::string record = hand_over();
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(signal_number) + " after " +
                 std::to_string(wait_us) + " us");
    if (status == 0) {
      ++finished;
      ASSERT_EQ(record, NEW_RECORD) << "status 0 with the old file";
    } else {
      ++cancelled;
      ASSERT_EQ(status, 128 + signal_number);
      ASSERT_EQ(record, OLD_RECORD) << "ended by the signal with the new file";
    }
    ASSERT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
  }
  // Signals fell on both sides of the commit.
  RecordProperty("cancelled", cancelled);
  RecordProperty("finished", finished);
  EXPECT_GT(cancelled, 0);
  EXPECT_GT(finished, 0);
}

TEST_F(CommitSignals, KilledRunsLeaveNoTemporaryFileOnceALaterRunEnds) {
  const Clock::duration whole = run_time();
  std::mt19937 random(1220);
  std::uniform_int_distribution<long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
  for (int run = 0; run < 300; ++run) {
    write_bytes(dir_.path() / "TEMP.$$$", OLD_RECORD);
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    fault_child::reap(pid);
    const std::string record = hand_over();
    ASSERT_TRUE(record == OLD_RECORD || record == NEW_RECORD) << "run " << run << ": torn file " << record;
  }
  const pid_t pid = start();
  ASSERT_EQ(fault_child::reap(pid), 0);
  EXPECT_EQ(hand_over(), NEW_RECORD);
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
}

}  // namespace
