// The selector in a real xterm on a virtual X display (Xvfb): keys typed
// through the X server (xdotool), the screen read back from xterm's own
// screen dump (print-immediate, bound to F12, which the system does not use).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"
#include "terminals/sample_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using terminals::Key;
using tmux_harness::ScratchDir;

bool x_tools_available() {
  return tmux_harness::program_available("Xvfb") && tmux_harness::program_available("xterm") &&
         tmux_harness::program_available("xdotool");
}

// One X server for the whole suite, on a display number it picks itself
// (-displayfd), so that suites run side by side never share one.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      dup2(pipe_fds[1], 3);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd ready = {pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    if (!number.empty() && c == '\n') name_ = ":" + number;
  }
  ~VirtualDisplay() { tmux_harness::stop_program(pid_); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or "" when no server would start.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int pid_ = -1;
};

// xdotool's names of the system's keys.
const char* const KEY_SYMS[] = {"F1", "F2",   "F3",   "F4",    "F5",     "Prior", "Next",
                                "Up", "Down", "Left", "Right", "Escape", "Return"};
static_assert(std::size(KEY_SYMS) == static_cast<size_t>(Key::count));

class Xterm : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    if (x_tools_available()) display_ = new VirtualDisplay;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    if (!x_tools_available()) GTEST_SKIP() << "Xvfb, xterm or xdotool is not installed";
    if (display_ == nullptr || display_->name().empty()) GTEST_SKIP() << "Xvfb would not start";
  }
  void TearDown() override { tmux_harness::stop_program(xterm_pid_); }

  bool japanese() const { return GetParam(); }

  std::string x(const std::vector<std::string>& command) const {
    std::vector<std::string> argv = {"timeout", "10", "env", "DISPLAY=" + display_->name()};
    argv.insert(argv.end(), command.begin(), command.end());
    return tmux_harness::run_program(argv);
  }

  void start(const fs::path& dir) {
    static int runs = 0;
    const std::string window_class = "PikoselTest" + std::to_string(++runs);
    const std::string locale = japanese() ? "C.UTF-8" : "C";
    tmux_harness::write_bytes(
        work_.path() / "run.sh",
        "cd '" + dir.string() + "' || exit 126\n" +
            "env -i PATH=\"$PATH\" HOME=\"$HOME\" TERM=xterm-256color LANG=" + locale + " LC_ALL=" + locale + " '" +
            PIKOSEL_BINARY + "'\n" + "echo $? > '" + (work_.path() / "status.tmp").string() + "'\nmv '" +
            (work_.path() / "status.tmp").string() + "' '" + (work_.path() / "status").string() + "'\n");
    fs::create_directories(work_.path() / "dumps");
    // The xterm as it comes, besides the screen dump on F12.
    std::vector<std::string> command = {"env",
                                        "DISPLAY=" + display_->name(),
                                        "LC_ALL=C.UTF-8",
                                        "xterm",
                                        "-class",
                                        window_class,
                                        "-geometry",
                                        "80x25+0+0",
                                        "-fa",
                                        "DejaVu Sans Mono",
                                        "-fs",
                                        "10",
                                        "-xrm",
                                        "*printFileImmediate: " + (work_.path() / "dumps" / "screen").string(),
                                        "-xrm",
                                        "*printOptsImmediate: 4",
                                        "-xrm",
                                        "*printModeImmediate: 0",
                                        "-xrm",
                                        "*VT100.translations: #override <Key>F12: print-immediate()"};
    if (ambiguous_wide_) command.push_back("-cjk_width");
    command.insert(command.end(), {"-e", "sh", (work_.path() / "run.sh").string()});
    xterm_pid_ = tmux_harness::start_program(command);
    window_ = x({"xdotool", "search", "--sync", "--class", window_class});
    window_ = window_.substr(0, window_.find('\n'));
    ASSERT_FALSE(window_.empty()) << "no xterm window";
    x({"xdotool", "windowfocus", "--sync", window_});
  }

  // The screen as xterm holds it: one line per row, the second cell of a
  // double-width character (which the dump marks U+FFFF) left out.
  std::string screen() const {
    const fs::path dumps = work_.path() / "dumps";
    std::error_code ignored;
    for (const auto& old : fs::directory_iterator(dumps, ignored)) fs::remove(old.path(), ignored);
    x({"xdotool", "key", "F12"});
    std::string text;
    const auto dumped = [&] {
      for (const auto& dump : fs::directory_iterator(dumps, ignored)) {
        text = tmux_harness::read_bytes(dump.path());
        if (std::count(text.begin(), text.end(), '\n') >= 25) return true;
      }
      return false;
    };
    if (!tmux_harness::wait_until(dumped, 5s)) return "";
    for (size_t at = text.find("\xEF\xBF\xBF"); at != std::string::npos; at = text.find("\xEF\xBF\xBF", at)) {
      text.erase(at, 3);
    }
    return text;
  }

  bool wait_for(const std::function<bool(const std::string&)>& condition) const {
    return tmux_harness::wait_until([&] { return condition(screen()); });
  }

  int wait_for_exit() const {
    const fs::path status = work_.path() / "status";
    if (!tmux_harness::wait_until([&] { return fs::exists(status); })) return -1;
    return std::atoi(tmux_harness::read_bytes(status).c_str());
  }

  void press(Key key) const { x({"xdotool", "key", KEY_SYMS[static_cast<size_t>(key)]}); }

  static VirtualDisplay* display_;
  // -cjk_width: characters of ambiguous width drawn two columns wide.
  bool ambiguous_wide_ = false;
  ScratchDir work_;
  int xterm_pid_ = -1;
  std::string window_;
};

VirtualDisplay* Xterm::display_ = nullptr;

TEST_P(Xterm, FrameKeyBarAndGridStandAtTheirColumns) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(dir.path()));
  const bool in_japanese = japanese();
  ASSERT_TRUE(wait_for([&](const std::string& text) { return terminals::sample_list_ready(text, in_japanese); }))
      << screen();
  terminals::expect_sample_list(screen(), in_japanese);
}

// F1 and PageUp/PageDown are the application's in xterm as it comes (its
// scrollback takes Shift-PageUp/PageDown only).
TEST_P(Xterm, EveryKeyOfTheSystemReachesTheProgram) {
  ScratchDir dir;
  terminals::make_two_pages(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(dir.path()));
  const terminals::Driver driver = {
      [this](Key key) { press(key); },
      [this](const std::function<bool(const std::string&)>& condition) { return wait_for(condition); },
      [this] { return screen(); },
  };
  ASSERT_NO_FATAL_FAILURE(terminals::run_key_journey(driver, japanese()));
  EXPECT_EQ(wait_for_exit(), 0) << screen();
  EXPECT_EQ(tmux_harness::read_bytes(dir.path() / terminals::HAND_OVER), terminals::HAND_OVER_AFTER_ESC);
}

// An xterm that draws ☆ two columns wide: an answer long enough to scroll
// letters into the title row, refused, and the list back: the title row is
// exactly as it was.
TEST_P(Xterm, WideAmbiguousStarsRepaintTheTitleRowWhole) {
  if (!japanese()) GTEST_SKIP() << "the stars show only in a UTF-8 locale";
  ambiguous_wide_ = true;
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(dir.path()));
  ASSERT_TRUE(wait_for([](const std::string& text) { return terminals::sample_list_ready(text, true); })) << screen();
  const std::string title_row = terminals::screen_rows(screen())[0];
  ASSERT_NE(title_row.find("☆"), std::string::npos) << title_row;

  press(Key::f2);
  ASSERT_TRUE(wait_for([](const std::string& text) { return text.find("ﾃﾞｨﾚｸﾄﾘ=") != std::string::npos; })) << screen();
  x({"xdotool", "type", "--delay", "1", std::string(120, 'a')});
  ASSERT_TRUE(wait_for([](const std::string& text) { return text.find(std::string(50, 'a')) != std::string::npos; }))
      << screen();
  press(Key::enter);
  ASSERT_TRUE(wait_for([](const std::string& text) { return text.find("何かキー") != std::string::npos; })) << screen();
  x({"xdotool", "key", "space"});
  ASSERT_TRUE(wait_for([](const std::string& text) {
    return terminals::sample_list_ready(text, true) && text.find("何かキー") == std::string::npos;
  })) << screen();

  EXPECT_EQ(terminals::screen_rows(screen())[0], title_row) << screen();
}

INSTANTIATE_TEST_SUITE_P(Locales, Xterm, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& row) { return row.param ? "utf8" : "c"; });

}  // namespace
