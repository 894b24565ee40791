// The side pane and the window title with the real program in tmux at
// 160 x 25: what the pane shows of an aliased file, of a Shift-JIS and a
// UTF-8 one, of a file full of escape sequences and of a file on a drive
// that never answers; the pane going and coming with the width, and
// behind prompts; the 80 columns as they are without it; the title.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codeset/line_drawing.h"
#include "platform/codeset/sjis.h"
#include "platform/console/host_screen.h"
#include "platform/console/screen_model.h"
#include "support/hung_fuse.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::columns_text;
using tmux_harness::PaneRun;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;
using tmux_harness::write_bytes;
using namespace std::chrono_literals;

constexpr int WIDE = 160;
constexpr int PANE_COL = 81;
constexpr char SHELL_TITLE[] = "the title of the shell";

// 101 bytes of comment: the information line keeps the first 76.
const std::string LONG_COMMENT =
    "draws a banana of any size; the comment runs on past what the information line keeps ... WHOLE-END";

// banana120.lg (UTF-8 lines, the alias BANANA~1), kame.lg (Shift-JIS lines)
// and their comments.
void make_files(const fs::path& dir) {
  write_bytes(dir / "banana120.lg", "; バナナを描く\r\nto banana :size\r\n\trepeat 4 [fd :size rt 90]\r\nend\r\n");
  // "; かめの絵" and "to kame" in Shift-JIS.
  write_bytes(dir / "kame.lg", "; \x82\xa9\x82\xdf\x82\xcc\x8a\x47\r\nto kame\r\nend\r\n");
  write_bytes(dir / "TITLE.DAT", "BANANA~1 " + LONG_COMMENT + "\r\nKAME \x82\xa9\x82\xdf\r\n");
}

class SidePane : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  // The program in dir at 160 x 25, in a UTF-8 locale, started by a shell
  // that gives the window a title of its own first.
  static PaneRun wide_run(const fs::path& dir, const std::vector<std::string>& env = {}) {
    PaneRun run;
    run.cwd = dir;
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.program = "/bin/sh";
    run.args = {"-c", std::string("printf '\\033]2;") + SHELL_TITLE + "\\007'; exec \"$0\" \"$@\"", PIKOSEL_BINARY};
    run.cols = WIDE;
    return run;
  }

  // The pane's columns of every row, trailing blanks dropped.
  static std::string pane_text(const TmuxPane& session) {
    std::string text;
    const std::string screen = session.capture();
    size_t begin = 0;
    while (begin < screen.size()) {
      size_t end = screen.find('\n', begin);
      if (end == std::string::npos) end = screen.size();
      std::string line = columns_text(screen.substr(begin, end - begin), PANE_COL, WIDE - PANE_COL);
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
      begin = end + 1;
    }
    return text;
  }

  static bool pane_shows(const TmuxPane& session, const std::string& text, std::chrono::milliseconds timeout = 20s) {
    return tmux_harness::wait_until([&] { return pane_text(session).find(text) != std::string::npos; }, timeout);
  }

  static bool pane_blank(const TmuxPane& session) {
    return tmux_harness::wait_until([&] { return pane_text(session).find_first_not_of('\n') == std::string::npos; });
  }
};

TEST_F(SidePane, ShowsTheHostNameSizeCommentAndFirstLinesOfEachFile) {
  ScratchDir dir;
  make_files(dir.path());
  TmuxPane session;
  ASSERT_TRUE(session.start(wide_run(dir.path()))) << session.capture();
  ASSERT_TRUE(pane_shows(session, "to banana :size")) << session.capture();
  const std::string banana = pane_text(session);
  EXPECT_NE(banana.find("banana120.lg"), std::string::npos) << banana;
  EXPECT_NE(banana.find(fs::canonical(dir.path()).filename().string() + "/"), std::string::npos) << banana;
  EXPECT_NE(banana.find("72 bytes"), std::string::npos) << banana;
  EXPECT_NE(banana.find("UTF-8"), std::string::npos) << banana;
  EXPECT_NE(banana.find("WHOLE-END"), std::string::npos) << "the comment whole\n" << banana;
  EXPECT_NE(banana.find("; バナナを描く"), std::string::npos) << banana;
  EXPECT_NE(banana.find("\n        repeat 4 [fd :size rt 90]\n"), std::string::npos) << "tab expanded\n" << banana;
  // The information line still shows what it showed.
  EXPECT_EQ(columns_text(session.row(2), 0, 16), "  A:\\banana~1.lg");
  EXPECT_EQ(session.display("#{pane_title}"), "banana120.lg\n");

  session.send_keys({"Right"});
  ASSERT_TRUE(pane_shows(session, "; かめの絵")) << pane_text(session);
  const std::string kame = pane_text(session);
  EXPECT_NE(kame.find("kame.lg"), std::string::npos) << kame;
  EXPECT_NE(kame.find("Shift-JIS"), std::string::npos) << kame;
  EXPECT_NE(kame.find("かめ\n"), std::string::npos) << kame;
  EXPECT_EQ(kame.find("banana"), std::string::npos) << "nothing of the file before stays\n" << kame;
  EXPECT_TRUE(tmux_harness::wait_until([&] {
    return session.display("#{pane_title}") == SHELL_TITLE + std::string("\n");
  })) << "kame.lg is no alias: "
      << session.display("#{pane_title}");

  session.send_keys({"Left"});
  ASSERT_TRUE(tmux_harness::wait_until([&] { return session.display("#{pane_title}") == "banana120.lg\n"; }));
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  EXPECT_EQ(session.display("#{pane_title}"), SHELL_TITLE + std::string("\n"));
}

// The new-file entry, alone in a list of no files or not, is no file: the
// pane tells the directory listed, its files and the source.
TEST_F(SidePane, TellsTheDirectoryForTheNewFileEntryAndAnEmptyList) {
  ScratchDir dir;
  make_files(dir.path());
  const std::string host_dir = fs::canonical(dir.path()).string() + "/";
  {
    PaneRun run = wide_run(dir.path());
    run.args.emplace_back("/e");
    TmuxPane session;
    ASSERT_TRUE(session.start(run)) << session.capture();
    ASSERT_TRUE(pane_shows(session, "listed from the start directory (F1)")) << session.capture();
    const std::string text = pane_text(session);
    EXPECT_EQ(text.rfind(host_dir + "\nA:\\\n2 files\n", 0), 0u) << text;
    session.send_keys({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0);
  }
  {
    const fs::path empty = dir.path() / "EMPTY";
    fs::create_directories(empty);
    PaneRun run = wide_run(dir.path());
    run.args.insert(run.args.end(), {"A:\\EMPTY", "/e"});
    TmuxPane session;
    ASSERT_TRUE(session.start(run)) << session.capture();
    ASSERT_TRUE(pane_shows(session, "listed from a directory (F2)")) << session.capture();
    const std::string text = pane_text(session);
    EXPECT_EQ(text.rfind(host_dir + "EMPTY/\nA:\\empty\\\nno files\n", 0), 0u) << text;
    // The start directory's list: its new-file entry comes first.
    session.send_keys({"F1"});
    ASSERT_TRUE(pane_shows(session, "2 files\nlisted from the start directory (F1)")) << session.capture();
    session.send_keys({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0);
  }
}

// The window title is put back whichever way the program ends.
TEST_F(SidePane, TheTitleIsPutBackAfterEscCtrlCAndSigterm) {
  struct Ending {
    const char* name;
    std::function<void(TmuxPane&)> end;
    int status;
  };
  // Ctrl-C reaches the pane's shell as well, which ends with it: no status
  // is left (-1), the pane dies.
  const std::vector<Ending> endings = {
      {"Esc", [](TmuxPane& session) { session.send_keys({"Escape"}); }, 0},
      {"Ctrl-C", [](TmuxPane& session) { session.send_keys({"C-c"}); }, -1},
      {"SIGTERM", [](TmuxPane& session) { ::kill(tmux_harness::program_pid(session), SIGTERM); }, 128 + SIGTERM},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ScratchDir dir;
    make_files(dir.path());
    TmuxPane session;
    ASSERT_TRUE(session.start(wide_run(dir.path()))) << session.capture();
    ASSERT_TRUE(tmux_harness::wait_until([&] { return session.display("#{pane_title}") == "banana120.lg\n"; }))
        << session.display("#{pane_title}");
    ASSERT_TRUE(tmux_harness::wait_until([&] { return tmux_harness::program_pid(session) > 0; }));
    ending.end(session);
    if (ending.status >= 0) {
      EXPECT_EQ(session.wait_for_exit(), ending.status) << session.capture();
    } else {
      ASSERT_TRUE(tmux_harness::wait_until([&] { return session.display("#{pane_dead}").rfind('1', 0) == 0; }));
    }
    EXPECT_EQ(session.display("#{pane_title}"), SHELL_TITLE + std::string("\n"));
  }
}

TEST_F(SidePane, GoesBelow110ColumnsAndComesBack) {
  ScratchDir dir;
  make_files(dir.path());
  TmuxPane session;
  ASSERT_TRUE(session.start(wide_run(dir.path()))) << session.capture();
  ASSERT_TRUE(pane_shows(session, "banana120.lg")) << session.capture();
  session.resize(100, 25);
  ASSERT_TRUE(tmux_harness::wait_until([&] {
    const std::string screen = session.capture();
    return screen.find("banana120.lg") == std::string::npos && screen.find("Page 1/1") != std::string::npos;
  })) << session.capture();
  EXPECT_EQ(columns_text(session.row(4), 77, 1), "┓") << "the screen stays where it was";
  session.resize(WIDE, 25);
  ASSERT_TRUE(pane_shows(session, "to banana :size")) << session.capture();
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0);
}

TEST_F(SidePane, IsLeftOutWhileAPromptOrANoticeCoversTheList) {
  ScratchDir dir;
  make_files(dir.path());
  TmuxPane session;
  ASSERT_TRUE(session.start(wide_run(dir.path()))) << session.capture();
  ASSERT_TRUE(pane_shows(session, "banana120.lg")) << session.capture();
  session.send_keys({"F2"});
  ASSERT_TRUE(session.wait_for_text("ﾃﾞｨﾚｸﾄﾘ=")) << session.capture();
  EXPECT_TRUE(pane_blank(session)) << pane_text(session);
  session.send_text("nowhere");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text("＜ 何かキーを押して下さい ＞")) << session.capture();
  EXPECT_TRUE(pane_blank(session)) << pane_text(session);
  // The key after the notice brings the list back, and the pane with it.
  session.send_keys({"Space"});
  ASSERT_TRUE(pane_shows(session, "to banana :size")) << session.capture();
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0);
}

TEST_F(SidePane, EscapeSequencesInAFileShowAsTextAndChangeNothing) {
  ScratchDir dir;
  write_bytes(dir.path() / "evil.lg",
              "\x1b[2J\x1b]2;pwned\x07\x1b[?1049l\x1b[?25h\x1b"
              "c\x1b[31mred\r\n");
  PaneRun run = wide_run(dir.path());
  run.record_terminal_state = true;
  TmuxPane session;
  ASSERT_TRUE(session.start(run)) << session.capture();
  ASSERT_TRUE(pane_shows(session, "^[[2J^[]2;pwned^G^[[?1049l^[[?25h^[c^[[31mred")) << pane_text(session);
  EXPECT_EQ(columns_text(session.row(4), 0, 1), "┏") << "the screen is not cleared";
  EXPECT_NE(session.modes().find("cursor=0 alternate=1"), std::string::npos) << session.modes();
  EXPECT_NE(session.display("#{pane_title}"), "pwned\n");
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(session.stty_after(), session.stty_before());
  EXPECT_EQ(session.modes(), session.modes_before());
  EXPECT_EQ(session.display("#{pane_title}"), SHELL_TITLE + std::string("\n"));
}

// A read that never comes back holds neither the keys nor the way out.
TEST_F(SidePane, ADriveThatNeverAnswersLeavesTheKeysWorking) {
  ScratchDir scratch;
  {
    const fs::path mount = scratch.path() / "drive";
    HungFuse drive(mount, {{"fast.lg", "to fast\nend\n"}, {"slow.lg", "to slow\nend\n"}}, "slow.lg");
    if (!drive.mounted()) GTEST_SKIP() << drive.why_not();
    TmuxPane session;
    ASSERT_TRUE(session.start(wide_run(mount))) << session.capture();
    ASSERT_TRUE(pane_shows(session, "to fast")) << session.capture();
    session.send_keys({"Right"});
    ASSERT_TRUE(pane_shows(session, "reading…")) << pane_text(session);
    EXPECT_NE(pane_text(session).find("slow.lg"), std::string::npos);
    ASSERT_TRUE(tmux_harness::wait_until([&] { return drive.hung_reads() > 0; }));
    // Another file still reads, and the slow one can be come back to.
    session.send_keys({"Left"});
    ASSERT_TRUE(pane_shows(session, "to fast")) << pane_text(session);
    session.send_keys({"Right"});
    ASSERT_TRUE(pane_shows(session, "reading…")) << pane_text(session);
    const auto before = std::chrono::steady_clock::now();
    session.send_keys({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  }
}

// The output of the program in tmux at cols x 25, driven by keys, each sent
// when the screen has answered the one before.
std::string output_of(const fs::path& dir, int cols, const std::vector<std::string>& env,
                      const std::vector<std::string>& keys, const std::function<void(TmuxPane&)>& at_end = {}) {
  ScratchDir scratch;
  PaneRun run;
  run.cwd = dir;
  run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};
  run.env.insert(run.env.end(), env.begin(), env.end());
  run.cols = cols;
  run.output = scratch.path() / "output";
  TmuxPane session;
  if (!session.start(run) || !session.wait_for_text("Page 1/")) {
    ADD_FAILURE() << session.capture();
    return "";
  }
  for (const std::string& key : keys) {
    const std::string before = session.capture();
    session.send_keys({key});
    if (!session.wait_for([&](const std::string& screen) { return screen != before; })) {
      ADD_FAILURE() << "no answer to " << key << "\n" << session.capture();
      return "";
    }
  }
  if (at_end) at_end(session);
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  // Everything written has gone through the pipe once its size holds.
  std::string output;
  tmux_harness::wait_until([&] {
    const std::string now = read_bytes(run.output);
    const bool settled = !now.empty() && now == output && now.find("\x1b[?1049l") != std::string::npos;
    output = now;
    return settled;
  });
  return output;
}

// How many times each cell of the 80 columns was written.
std::map<std::pair<int, int>, int> screen_writes(const std::string& output) {
  HostScreen host(WIDE, 25);
  host.feed(output);
  std::map<std::pair<int, int>, int> writes;
  for (const auto& [col, row] : host.written()) {
    if (col < ScreenModel::COLS) ++writes[{col, row}];
  }
  return writes;
}

const std::vector<std::string> MOVES = {"Right", "Right", "Down", "Left", "Up", "Right", "Left", "Left"};

TEST_F(SidePane, AMoveSendsNoCellOfTheScreenThatItDidNotSendWithoutThePane) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  make_files(dir.path());
  const std::string with_pane = output_of(dir.path(), WIDE, {}, MOVES);
  const std::string without = output_of(dir.path(), WIDE, {"PIKOSEL_PANE=0"}, MOVES);
  ASSERT_FALSE(with_pane.empty());
  ASSERT_FALSE(without.empty());
  const auto pane_writes = screen_writes(with_pane);
  const auto plain_writes = screen_writes(without);
  for (const auto& [cell, count] : pane_writes) {
    const auto plain = plain_writes.find(cell);
    EXPECT_LE(count, plain == plain_writes.end() ? 0 : plain->second)
        << "column " << cell.first << ", row " << cell.second;
  }
  EXPECT_FALSE(pane_writes.empty());
}

// PIKOSEL_PANE=0 on a wide terminal writes what the program writes on a
// terminal of 80 columns, where no pane ever was.
TEST_F(SidePane, OffItLeavesTheOutputAsItWas) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  const std::string narrow = output_of(dir.path(), 80, {}, MOVES);
  const std::string wide_off = output_of(dir.path(), WIDE, {"PIKOSEL_PANE=0"}, MOVES);
  ASSERT_FALSE(narrow.empty());
  EXPECT_EQ(wide_off, narrow);
}

// The screen model of the program on dir with input as its keys, from its
// PC-98 stream.
ScreenModel pc98_screen(const fs::path& dir, const std::string& input) {
  write_bytes(dir / "keys", input);
  const std::string command =
      "cd '" + dir.string() + "' && PIKOSEL_CONSOLE=pc98 LC_ALL=C '" + PIKOSEL_BINARY + "' <keys";
  ScreenModel screen;
  FILE* stream = ::popen(command.c_str(), "r");
  if (stream == nullptr) return screen;
  char bytes[4096];
  std::string out;
  for (size_t got; (got = std::fread(bytes, 1, sizeof bytes, stream)) > 0;) out.append(bytes, got);
  ::pclose(stream);
  // The console device: each line feed as CR LF.
  for (char c : out) {
    if (c == '\n') screen.feed_byte('\r');
    screen.feed_byte(static_cast<unsigned char>(c));
  }
  fs::remove(dir / "keys");
  fs::remove(dir / "TEMP.$$$");
  return screen;
}

TEST_F(SidePane, TheScreenAgreesWithItsModelAfterRandomKeys) {
  ScratchDir dir;
  for (int i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.lg", i);
    write_bytes(dir.path() / name, "to f" + std::to_string(i) + "\r\nend\r\n");
  }
  struct Key {
    const char* tmux_name;
    const char* bytes;
  };
  const Key keys[] = {{"Right", "\x1b[C"}, {"Left", "\x1b[D"},   {"Up", "\x1b[A"},
                      {"Down", "\x1b[B"},  {"NPage", "\x1b[6~"}, {"PPage", "\x1b[5~"}};
  std::mt19937 random(160);
  std::vector<std::string> names;
  std::string input;
  for (int i = 0; i < 30; ++i) {
    const Key& key = keys[random() % std::size(keys)];
    names.emplace_back(key.tmux_name);
    input += key.bytes;
  }
  const ScreenModel model = pc98_screen(dir.path(), input);
  // The 80 columns of a row as the model has them; the title's stars are two
  // columns wide there, which the terminal draws narrow with a blank after.
  const auto shown_row = [](const std::string& line) {
    std::string shown = columns_text(line, 0, ScreenModel::COLS);
    for (size_t star = shown.find("☆ "); star != std::string::npos; star = shown.find("☆ ", star + 1)) {
      shown.erase(star + std::string("☆").size(), 1);
    }
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
  };
  // A two-column line piece is drawn as two box characters.
  const auto model_row = [&model](int row) {
    std::string text;
    for (int col = 0; col < ScreenModel::COLS; ++col) {
      const std::string& bytes = model.cell(col, row).text;
      const std::string utf8 = sjis_to_utf8(bytes);
      const bool wide_piece = bytes.size() == 2 && pc98_is_wide_line_piece(static_cast<unsigned char>(bytes[0]),
                                                                           static_cast<unsigned char>(bytes[1]));
      text += wide_piece ? utf8 + utf8 : utf8;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  const auto agrees = [&](const std::string& screen) {
    std::istringstream rows(screen);
    std::string line;
    for (int row = 0; row < ScreenModel::ROWS && std::getline(rows, line); ++row) {
      if (shown_row(line) != model_row(row)) return false;
    }
    return true;
  };
  output_of(dir.path(), WIDE, {}, names, [&](TmuxPane& session) {
    if (session.wait_for(agrees)) return;
    std::istringstream rows(session.capture());
    std::string line;
    for (int row = 0; row < ScreenModel::ROWS && std::getline(rows, line); ++row) {
      EXPECT_EQ(shown_row(line), model_row(row)) << "row " << row;
    }
  });
}

}  // namespace
