// The real program with too little memory: its address space limited at
// start-up, from so little that the first listing cannot be held to enough
// for everything, in a large start directory and in a large drive search.
// Every run ends by itself within 20 seconds, with status 0 or with status
// 1 and the memory message once, and the terminal's modes as they were.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using fault_child::F3;
using fault_child::PtyProgram;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;
using namespace std::chrono_literals;

// Its start: in a window of the screen the rest may go on below.
const char MEMORY_MESSAGE[] = "プログラム実行に必要な";
// The same in Shift-JIS: memory that runs out before the console is chosen
// has the message written as the PC-98 console writes it.
const char MEMORY_MESSAGE_SJIS[] =
    "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x8e\xc0\x8d\x73\x82\xc9\x95\x4b\x97\x76\x82\xc8";
const char LEAVE_ALTERNATE_SCREEN[] = "\x1b[?1049l";

void make_files(const fs::path& dir, int count, const std::string& prefix) {
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) write_bytes(dir / (prefix + std::to_string(100000 + i) + ".lg"), "fd 1\r\n");
}

// The modes a fresh pseudo-terminal starts with, as the one under test did.
termios fresh_modes() {
  int master = -1;
  int slave = -1;
  termios modes{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(master, &modes);
    ::close(slave);
    ::close(master);
  }
  return modes;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct Scene {
  const char* name;
  bool drive_search;
};

TEST(MemoryFaults, TooLittleMemoryEndsWithTheMessageOrNotAtAll) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here";
#endif
  ScratchDir dir;
  const fs::path start = dir.path() / "start";
  make_files(start, 20000, "n");
  const fs::path drive = dir.path() / "drive";
  for (int d = 0; d < 120; ++d) make_files(drive / ("d" + std::to_string(d)) / "deep", 200, "t");
  const termios before = fresh_modes();

  const Scene scenes[] = {{"start-up in a 20,000-file directory", false}, {"drive search over 24,000 files", true}};
  // Below some 14 MB the memory message is what comes.
  const int megabytes[] = {8, 10, 12, 14, 18, 24, 30, 40, 60, 80, 100, 150, 200, 300};
  for (const Scene& scene : scenes) {
    for (const int limit : megabytes) {
      SCOPED_TRACE(std::string(scene.name) + ", " + std::to_string(limit) + " MB");
      const fs::path cwd = scene.drive_search ? dir.path() : start;
      PtyProgram program(cwd, {},
                         {"TERM=xterm", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_CONSOLE=terminal", "ESCDELAY=50",
                          "PIKOSEL_DRIVE_A=" + cwd.string(), "PIKOSEL_DRIVE_B=" + drive.string()},
                         false, static_cast<rlim_t>(limit) << 20);
      const auto began = std::chrono::steady_clock::now();
      int status = -1;
      if (scene.drive_search && program.wait_for_output("\x1b[?1049h", 0, 10s)) {
        program.wait_for_exit(500ms);
        program.type(F3);
        program.wait_for_exit(300ms);
        program.type("b\r");
      }
      while (status < 0 && std::chrono::steady_clock::now() - began < 20s) {
        status = program.wait_for_exit(300ms);
        if (status < 0) program.type("\x1b");
      }
      ASSERT_TRUE(status == 0 || status == 1) << "status " << status;
      const std::string& out = program.output();
      if (status == 1) {
        const size_t left = out.rfind(LEAVE_ALTERNATE_SCREEN);
        const std::string shown = left == std::string::npos ? out : out.substr(left);
        EXPECT_EQ(count_of(shown, MEMORY_MESSAGE) + count_of(shown, MEMORY_MESSAGE_SJIS), 1u) << shown;
      }
      termios after{};
      ASSERT_EQ(::tcgetattr(program.master(), &after), 0);
      EXPECT_EQ(after.c_lflag, before.c_lflag);
      EXPECT_EQ(after.c_iflag, before.c_iflag);
      EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
  }
}

// A stop for memory names itself in English once the screen is closed, as
// every stop does; a run that had enough says nothing of the kind.
TEST(MemoryFaults, AStopForMemoryIsToldOnStandardError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here";
#endif
  ScratchDir dir;
  make_files(dir.path(), 20000, "n");
  const std::string note = "pikosel: stopped: out of memory";
  int stopped = 0;
  for (const int limit : {6, 8, 10, 12, 300}) {
    SCOPED_TRACE(std::to_string(limit) + " MB");
    PtyProgram program(
        dir.path(), {},
        {"TERM=xterm", "LC_ALL=C.UTF-8", "PIKOSEL_CONSOLE=terminal", "PIKOSEL_DRIVE_A=" + dir.path().string()}, false,
        static_cast<rlim_t>(limit) << 20);
    int status = -1;
    const auto began = std::chrono::steady_clock::now();
    while (status < 0 && std::chrono::steady_clock::now() - began < 20s) {
      status = program.wait_for_exit(300ms);
      if (status < 0) program.type("\x1b");
    }
    ASSERT_TRUE(status == 0 || status == 1) << "status " << status;
    const std::string& out = program.output();
    const size_t left = out.rfind(LEAVE_ALTERNATE_SCREEN);
    const std::string after = left == std::string::npos ? out : out.substr(left);
    EXPECT_EQ(count_of(after, note), status == 1 ? 1u : 0u) << after;
    stopped += status == 1 ? 1 : 0;
  }
  EXPECT_GT(stopped, 0) << "no limit was low enough to stop the run";
}

}  // namespace
