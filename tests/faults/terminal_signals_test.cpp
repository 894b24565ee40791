// Signals where the terminal is at its most fragile: in the first
// milliseconds, while the modes and the alternate screen are being
// switched; and while the program is blocked writing to a terminal that
// does not read, or would be at its end. Each time the terminal comes back
// as it was, the program ends within a second or two, a stop in the middle of a frame returns to the
// alternate screen, and a key typed before the stop is still taken.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string ENTER_SCREEN = "\x1b[?1049h";
const std::string LEAVE_SCREEN = "\x1b[?1049l";
const std::string MOUSE_ON = "\x1b[?1000h";
const std::string MOUSE_OFF = "\x1b[?1000l";

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] && a.c_cc[VQUIT] == b.c_cc[VQUIT];
}

// Whether what switches a mode on is followed, at last, by what switches it off.
bool switched_back(const std::string& out, const std::string& on, const std::string& off) {
  const size_t last_on = out.rfind(on);
  if (last_on == std::string::npos) return true;
  const size_t last_off = out.rfind(off);
  return last_off != std::string::npos && last_off > last_on;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// True while the process waits in write(2): the terminal's buffer is full.
bool blocked_in_write(pid_t pid) {
  const std::string call = tmux_harness::read_bytes("/proc/" + std::to_string(pid) + "/syscall");
  return call.rfind("1 ", 0) == 0;
}

// True while the process waits in poll(2) (or ppoll): for the terminal to
// take more, here.
bool waiting_in_poll(pid_t pid) {
  const std::string call = tmux_harness::read_bytes("/proc/" + std::to_string(pid) + "/syscall");
  return call.rfind("7 ", 0) == 0 || call.rfind("271 ", 0) == 0;
}

// Whether the process has ended, without reaping it or reading its output.
bool ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The ways out of a run that waits for a key.
struct WayOut {
  const char* what;
  const char* key;  // null: SIGTERM instead
  bool hand_over_is_a_directory;
  int status;
};

const WayOut WAYS_OUT[] = {
    {"Esc", "\x1b", false, 0},
    {"Enter", "\r", false, 0},
    {"a fatal stop: the hand-over file cannot be written", "\r", true, 1},
    {"SIGTERM", nullptr, false, 128 + SIGTERM},
};

class TerminalSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_harness::write_bytes(dir_.path() / "kame.lg", "fd 1\r\n");
    tmux_harness::write_bytes(dir_.path() / "TEMP.$$$", ";0\r\n;\r\n");
  }

  std::vector<std::string> env() const {
    return {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PIKOSEL_DRIVE_A=" + dir_.path().string()};
  }

  // Redraws asked for until the program waits in a write the terminal does
  // not take (nothing reads the terminal meanwhile). Nothing reaps it here,
  // so its number stays its own.
  static bool fill_the_terminal(PtyChild& program) {
    if (program.pid() <= 0) return false;
    for (int ask = 0; ask < 2000 && !ended(program.pid()); ++ask) {
      if (blocked_in_write(program.pid())) {
        std::this_thread::sleep_for(50ms);
        if (blocked_in_write(program.pid())) return true;
      }
      ::kill(program.pid(), SIGWINCH);
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // Fills the terminal's output queue from its own side, as bytes no one
  // reads, until it takes no more for a while: the program's next write
  // then waits on it.
  static bool stall_the_terminal(const PtyChild& program) {
    const int terminal = ::open(::ptsname(program.master()), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    const std::string chunk(256, 'x');
    bool full = false;
    for (int round = 0; round < 1000 && !full; ++round) {
      while (::write(terminal, chunk.data(), chunk.size()) > 0) {
      }
      pollfd room{terminal, POLLOUT, 0};
      full = errno == EAGAIN && ::poll(&room, 1, 100) == 0;
    }
    ::close(terminal);
    return full;
  }

  // The run is left by the way given once it waits for a key and the
  // terminal has stopped reading: it ends within two seconds, with the
  // status of that way and the terminal's mode back. *output: what it wrote.
  void end_on_a_terminal_that_never_reads(const WayOut& way, const std::vector<std::string>& settings,
                                          std::string* output) {
    const fs::path hand_over = dir_.path() / "TEMP.$$$";
    fs::remove_all(hand_over);
    if (way.hand_over_is_a_directory) {
      fs::create_directory(hand_over);
    } else {
      tmux_harness::write_bytes(hand_over, ";0\r\n;\r\n");
    }
    PtyChild program({"."}, settings, dir_.path().string());
    ASSERT_TRUE(program.wait_for_output("Page 1/1")) << program.output();
    ASSERT_TRUE(stall_the_terminal(program));
    const auto sent = Clock::now();
    if (way.key != nullptr) {
      program.type(way.key);
    } else {
      ::kill(program.pid(), SIGTERM);
    }
    while (!ended(program.pid()) && Clock::now() - sent < 5s) std::this_thread::sleep_for(5ms);
    EXPECT_LT(Clock::now() - sent, 2s);
    EXPECT_EQ(program.wait_for_exit(), way.status);
    termios now{};
    ASSERT_TRUE(program.current_mode(&now));
    EXPECT_TRUE(same_mode(now, program.original_mode())) << "the terminal's mode was left changed";
    *output = program.output();
  }

  tmux_harness::ScratchDir dir_;
};

TEST_F(TerminalSignals, SignalsInTheFirstMillisecondsLeaveTheTerminalAsItWas) {
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> delay_us(0, 5000);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int run = 0; run < 300; ++run) {
    const int signal_number = signals[run % 3];
    const int wait_us = delay_us(random);
    SCOPED_TRACE("run " + std::to_string(run) + ": signal " + std::to_string(signal_number) + " after " +
                 std::to_string(wait_us) + " us");
    PtyChild program({"."}, env(), dir_.path().string());
    ASSERT_GT(program.pid(), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    ::kill(program.pid(), signal_number);
    const int status = program.wait_for_exit();
    ASSERT_EQ(status, 128 + signal_number);
    termios now{};
    ASSERT_TRUE(program.current_mode(&now));
    ASSERT_TRUE(same_mode(now, program.original_mode())) << "the terminal's mode was left changed";
    ASSERT_TRUE(switched_back(program.output(), ENTER_SCREEN, LEAVE_SCREEN)) << "left on the alternate screen";
    ASSERT_TRUE(switched_back(program.output(), MOUSE_ON, MOUSE_OFF)) << "left with mouse reports on";
  }
}

// The two narrowest moments held open: just after raw input was switched
// on, and just after the bytes that enter the alternate screen went out,
// before their write returned.
TEST_F(TerminalSignals, ASignalRightAfterTheTerminalChangesGivesItBack) {
  const struct {
    const char* what;
    std::string hold;
  } moments[] = {
      {"raw input just switched on", "SHIM_SLOW_TCSETATTR=1"},
      {"the alternate screen just entered", "SHIM_SLOW_WRITE_WITH=" + ENTER_SCREEN},
  };
  for (const auto& moment : moments) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(moment.what) + ", signal " + std::to_string(signal_number));
      const fs::path mark = dir_.path() / "held";
      fs::remove(mark);
      std::vector<std::string> settings = env();
      const char* asan = std::getenv("ASAN_OPTIONS");
      settings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                         "verify_asan_link_order=0");
      settings.push_back(std::string("LD_PRELOAD=") + SLOW_SYNC_SHIM);
      settings.push_back("SHIM_MARK=" + mark.string());
      settings.push_back(moment.hold);
      PtyChild program({"."}, settings, dir_.path().string());
      ASSERT_GT(program.pid(), 0);
      int early = -1;
      ASSERT_TRUE(tmux_harness::wait_until([&] {
        early = program.wait_for_exit_within(5);
        return early >= 0 || fs::exists(mark);
      }));
      ASSERT_LT(early, 0) << "ended before the moment: " << program.output();
      ::kill(program.pid(), signal_number);
      EXPECT_EQ(program.wait_for_exit(), 128 + signal_number);
      termios now{};
      ASSERT_TRUE(program.current_mode(&now));
      EXPECT_TRUE(same_mode(now, program.original_mode())) << "the terminal's mode was left changed";
      EXPECT_TRUE(switched_back(program.output(), ENTER_SCREEN, LEAVE_SCREEN)) << "left on the alternate screen";
    }
  }
}

TEST_F(TerminalSignals, AnEndingSignalEndsTheProgramWithinASecondWhileTheTerminalDoesNotRead) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    PtyChild program({"."}, env(), dir_.path().string());
    ASSERT_TRUE(program.wait_for_output("Page 1/1")) << program.output();
    ASSERT_TRUE(fill_the_terminal(program));
    const auto sent = Clock::now();
    ::kill(program.pid(), signal_number);
    while (!ended(program.pid()) && Clock::now() - sent < 5s) std::this_thread::sleep_for(5ms);
    EXPECT_LT(Clock::now() - sent, 1s);
    EXPECT_EQ(program.wait_for_exit(), 128 + signal_number);
    termios now{};
    ASSERT_TRUE(program.current_mode(&now));
    EXPECT_TRUE(same_mode(now, program.original_mode()));
    EXPECT_EQ(tmux_harness::read_bytes(dir_.path() / "TEMP.$$$"), ";0\r\n;\r\n");
  }
}

// The terminal stops reading while the program waits for a key: Esc, Enter,
// a fatal stop and a signal each end the run within two seconds, with the
// terminal's mode back and the farewell (the user's screen, the mouse off)
// the first thing the terminal reads when it reads again.
TEST_F(TerminalSignals, EveryWayOutEndsSoonOnATerminalThatNeverReads) {
  for (const WayOut& way : WAYS_OUT) {
    SCOPED_TRACE(way.what);
    std::string output;
    end_on_a_terminal_that_never_reads(way, env(), &output);
    EXPECT_TRUE(switched_back(output, ENTER_SCREEN, LEAVE_SCREEN)) << "left on the alternate screen";
    EXPECT_TRUE(switched_back(output, MOUSE_ON, MOUSE_OFF)) << "left with mouse reports on";
  }
}

// The same with the PC-98 stream written to the terminal: its bytes wait in
// the program until the run ends, and the end still takes two seconds at
// most, the terminal's mode back.
TEST_F(TerminalSignals, EveryWayOutOfThePc98StreamEndsSoonOnATerminalThatNeverReads) {
  std::vector<std::string> settings = env();
  settings.push_back("PIKOSEL_CONSOLE=pc98");
  for (const WayOut& way : WAYS_OUT) {
    SCOPED_TRACE(way.what);
    std::string output;
    end_on_a_terminal_that_never_reads(way, settings, &output);
  }
}

// A pick's shut-down waits on a terminal that does not read, the record
// committed: an ending signal then ends the wait, and the run finishes with
// the path delivered, status 0.
TEST_F(TerminalSignals, ASignalWhileTheFarewellWaitsEndsItWithThePickDelivered) {
  tmux_harness::ScratchDir out;
  std::vector<std::string> settings = env();
  settings.push_back("XDG_STATE_HOME=" + (out.path() / "state").string());
  const fs::path choice = out.path() / "choice";
  PtyChild program({"-p", choice.string()}, settings, dir_.path().string());
  ASSERT_TRUE(program.wait_for_output("Page 1/1")) << program.output();
  ASSERT_TRUE(stall_the_terminal(program));
  program.type("\r");
  // The key loop waits in poll too: the record in place (not a temporary
  // file) tells the two apart.
  const fs::path records = out.path() / "state" / "pikosel";
  const auto committed = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(records, error)) {
      if (entry.path().filename().string()[0] != '.') return true;
    }
    return false;
  };
  ASSERT_TRUE(tmux_harness::wait_until(
      [&] { return ended(program.pid()) || (committed() && waiting_in_poll(program.pid())); }));
  ASSERT_FALSE(ended(program.pid())) << "ended before the farewell waited";
  const auto sent = Clock::now();
  ::kill(program.pid(), SIGTERM);
  while (!ended(program.pid()) && Clock::now() - sent < 5s) std::this_thread::sleep_for(5ms);
  EXPECT_LT(Clock::now() - sent, 1s);
  EXPECT_EQ(program.wait_for_exit(), 0);
  EXPECT_EQ(tmux_harness::read_bytes(choice), fs::canonical(dir_.path()).string() + "/kame.lg\n");
  termios now{};
  ASSERT_TRUE(program.current_mode(&now));
  EXPECT_TRUE(same_mode(now, program.original_mode()));
  EXPECT_TRUE(switched_back(program.output(), ENTER_SCREEN, LEAVE_SCREEN)) << "left on the alternate screen";
}

// Ctrl-Z while a frame waits on the terminal, and Enter typed before it:
// once the program goes on, it enters the alternate screen again, draws
// the screen whole, and the Enter picks the file.
TEST_F(TerminalSignals, AStopInTheMiddleOfAFrameComesBackToTheScreenAndKeepsTheKeyTyped) {
  PtyChild program({"."}, env(), dir_.path().string());
  ASSERT_TRUE(program.wait_for_output("Page 1/1")) << program.output();
  ASSERT_TRUE(fill_the_terminal(program));
  const size_t entered_before = count_of(program.output(), ENTER_SCREEN);
  program.type("\r");
  std::this_thread::sleep_for(20ms);
  ::kill(program.pid(), SIGTSTP);
  // A SIGCONT sent while the stop is still pending would cancel it.
  std::this_thread::sleep_for(100ms);
  ::kill(program.pid(), SIGCONT);
  EXPECT_EQ(program.wait_for_exit(), 0) << "the Enter typed before the stop was lost";
  const std::string& out = program.output();
  EXPECT_GT(count_of(out, ENTER_SCREEN), entered_before) << "the alternate screen was not entered again";
  EXPECT_TRUE(switched_back(out, ENTER_SCREEN, LEAVE_SCREEN));
  EXPECT_NE(tmux_harness::read_bytes(dir_.path() / "TEMP.$$$").find("   load KAME.LG\r\n"), std::string::npos);
  termios now{};
  ASSERT_TRUE(program.current_mode(&now));
  EXPECT_TRUE(same_mode(now, program.original_mode()));
}

}  // namespace
