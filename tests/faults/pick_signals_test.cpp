// The hand-over file (kept with --hand-over) and the picked path, both or
// neither: signals that come before the hand-over file is committed (one
// fsync made slow) end the run with 128 + n and leave both files as they
// were; signals that come after it, while the path is still to be written,
// let the run finish with 0 and the path delivered; for -p FILE and -p -,
// with unnamed temporary files and without them. Nothing is left behind, and a later start clears
// what a killed run left beside the pick file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "platform/resume_record.h"
#include "support/child_process.h"
#include "support/tmux_harness.h"

extern char** environ;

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

// Signals at random moments of whole runs that pick (the commit of the
// record and the delivery of the path among them), with the record as
// TEMP.$$$ (--hand-over) and as the resume record: status 0 with the new
// record and the path, or 128 + n with the old record and no path.
class PickCommitSignals : public ::testing::Test {
 protected:
  static constexpr char OLD_PICK[] = "old\n";
  // Source 1; the run lists the start directory (".") and so records source 0.
  static constexpr char OLD_SOURCE[] = ";1\r\n;A:\\SUB\\\r\n";

  void SetUp() override {
    fs::create_directory(dir_.path() / "SUB");
    write_bytes(dir_.path() / "A.LG", "fd 1\r\n");
    write_bytes(dir_.path() / "SUB" / "B.LG", "fd 2\r\n");
    write_bytes(keys_.path() / "enter", "\r");
    fs::create_directories(state_.path() / "pikosel");
    env_text_ = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C", "PIKOSEL_DRIVE_A=" + dir_.path().string(),
                 "XDG_STATE_HOME=" + state_.path().string()};
    for (std::string& text : env_text_) env_.push_back(text.data());
    env_.push_back(nullptr);
  }

  fs::path record(bool hand_over) const {
    return hand_over ? dir_.path() / "TEMP.$$$"
                     : state_.path() / "pikosel" / resume_record_name(fs::canonical(dir_.path()).string());
  }
  fs::path choice() const { return picks_.path() / "choice"; }

  // The old record (source 1) and pick file in place, then the program
  // started on the start directory (source 0) with Enter as its one key.
  pid_t start(bool hand_over) {
    write_bytes(record(hand_over), OLD_SOURCE);
    write_bytes(choice(), OLD_PICK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (keys_.path() / "enter").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    std::string choice_text = choice().string();
    char binary[] = PIKOSEL_BINARY;
    char dot[] = ".";
    char pick[] = "-p";
    char hand_over_option[] = "--hand-over";
    std::vector<char*> argv = {binary, dot, pick, choice_text.data()};
    if (hand_over) argv.push_back(hand_over_option);
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, binary, &actions, nullptr, argv.data(), env_.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  ScratchDir dir_;
  ScratchDir state_;
  ScratchDir picks_;
  ScratchDir keys_;
  std::vector<std::string> env_text_;
  std::vector<char*> env_;
};

TEST_F(PickCommitSignals, EachRunEndsWithTheRecordAndThePathOrWithNeither) {
  const std::string new_record = ";0\r\n;\r\nto startup\r\n   load A.LG\r\n   setfile A.LG\r\nend\r\n";
  const std::string path = fs::canonical(dir_.path()).string() + "/A.LG\n";
  // How long a whole run takes here (the shortest of a few).
  using Clock = std::chrono::steady_clock;
  Clock::duration whole = std::chrono::seconds(1);
  for (int i = 0; i < 6; ++i) {
    const bool hand_over = i % 2 == 0;
    const auto began = Clock::now();
    ASSERT_EQ(fault_child::reap(start(hand_over)), 0);
    whole = std::min(whole, Clock::now() - began);
    ASSERT_EQ(read_bytes(record(hand_over)), new_record);
    ASSERT_EQ(read_bytes(choice()), path);
  }
  std::mt19937 random(20270104);
  std::uniform_int_distribution<long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int cancelled = 0;
  int finished = 0;
  for (int run = 0; run < 240; ++run) {
    const bool hand_over = run % 2 == 0;
    const int signal_number = signals[run % 3];
    const long wait_us = delay(random);
    SCOPED_TRACE("run " + std::to_string(run) + (hand_over ? " with --hand-over" : "") + ", signal " +
                 std::to_string(signal_number) + " after " + std::to_string(wait_us) + " us");
    const pid_t pid = start(hand_over);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    ::kill(pid, signal_number);
    const int status = fault_child::reap(pid);
    if (status == 0) {
      ++finished;
      ASSERT_EQ(read_bytes(record(hand_over)), new_record) << "status 0 with the old record";
      ASSERT_EQ(read_bytes(choice()), path) << "status 0 without the path";
    } else {
      ++cancelled;
      ASSERT_EQ(status, 128 + signal_number);
      ASSERT_EQ(read_bytes(record(hand_over)), OLD_SOURCE) << "ended by the signal with the new record";
      ASSERT_EQ(read_bytes(choice()), OLD_PICK) << "ended by the signal with the path";
    }
    for (const fs::path& place : {dir_.path(), state_.path() / "pikosel", picks_.path()}) {
      ASSERT_EQ(leftovers(place), std::vector<std::string>{}) << place;
    }
  }
  // Signals fell on both sides of the commit.
  RecordProperty("cancelled", cancelled);
  RecordProperty("finished", finished);
  EXPECT_GT(cancelled, 0);
  EXPECT_GT(finished, 0);
}

}  // namespace
