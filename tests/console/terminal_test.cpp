// The information lines on a real terminal: the selector runs in tmux on a
// directory with a title catalogue, and the comment line follows the
// highlight as the user moves it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/sjis.h"

namespace {

// Runs a shell command and returns its standard output.
std::string shell_output(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  int result = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One tmux server of its own, with an 80 x 25 session running a command.
class TmuxSession {
 public:
  TmuxSession() : socket_("pikosel-info-" + std::to_string(getpid())) {}
  ~TmuxSession() { shell_output(tmux("kill-server") + " 2>/dev/null"); }

  bool start(const std::string& command) {
    int status = 0;
    shell_output(tmux("new-session -d -s main -x 80 -y 25 " + quoted(command)) + " 2>&1", &status);
    return status == 0;
  }
  std::string screen() const { return shell_output(tmux("capture-pane -p -t main") + " 2>/dev/null"); }
  std::string pane_title() const { return shell_output(tmux("display-message -p -t main '#{pane_title}'")); }
  void send(const std::string& key) const { shell_output(tmux("send-keys -t main " + key)); }
  bool running() const {
    int status = 0;
    shell_output(tmux("has-session -t main") + " 2>/dev/null", &status);
    return status == 0;
  }

  // Waits until the condition holds on the screen; false after 10 seconds.
  bool wait_for(const std::function<bool(const std::string&)>& condition) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_for_text(const std::string& text) const {
    return wait_for([&](const std::string& shown) { return shown.find(text) != std::string::npos; });
  }

 private:
  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string socket_;
};

std::string sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(utf8_to_sjis(utf8, &out));
  return out;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/pikosel-info-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void write_file(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }

  // The selector in load mode on the directory, drawn on the terminal.
  std::string command() const {
    return "cd " + quoted(dir_) + " && exec env -u PIKOTLIB -u PIKOSEL_CONSOLE LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
           quoted(PIKOSEL_BINARY);
  }

  std::string dir_;
};

TEST_F(TerminalTest, CommentLineFollowsTheHighlight) {
  write_file("kame.lg", "fd 10\n");
  write_file("tree.lg", "fd 20\n");
  write_file("TITLE.DAT", sjis("kame.lg  亀のコメント\r\nTREE\t木をかく\r\n"));

  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(tmux.wait_for_text("  A:\\kame.lg\n  亀のコメント\n")) << tmux.screen();

  tmux.send("Right");
  ASSERT_TRUE(tmux.wait_for_text("  A:\\tree.lg\n  木をかく\n")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("kame.lg\n"), std::string::npos);

  tmux.send("Left");
  ASSERT_TRUE(tmux.wait_for_text("  A:\\kame.lg\n  亀のコメント\n")) << tmux.screen();

  tmux.send("Escape");
  EXPECT_TRUE(tmux.wait_for([&](const std::string&) { return !tmux.running(); }));
}

// A comment is the catalogue's bytes: a sequence in it is drawn by nobody,
// and the terminal's own state (here the pane title) stays as it was.
TEST_F(TerminalTest, SequencesInACommentNeverReachTheTerminal) {
  write_file("evil.lg", "");
  write_file("TITLE.DAT", "EVIL ab\x1b]2;PWNED\x07" "cd\x1b[?1049h\r\n");

  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(tmux.wait_for_text("  A:\\evil.lg\n")) << tmux.screen();
  std::string shown = tmux.screen();
  EXPECT_NE(shown.find("Page 1/1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n  ab"), std::string::npos) << shown;
  EXPECT_EQ(tmux.pane_title().find("PWNED"), std::string::npos);
  tmux.send("Escape");
  EXPECT_TRUE(tmux.wait_for([&](const std::string&) { return !tmux.running(); }));
}

}  // namespace
