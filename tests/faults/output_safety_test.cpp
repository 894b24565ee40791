// What the real program writes to a terminal when file names, catalogue
// comments and typed answers carry escape sequences, control bytes and
// bytes that are no Shift-JIS: only the renderer's own sequences reach the
// terminal, and the terminal (tmux here) keeps its title and its screen.
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "platform/console/mouse_mode.h"
#include "platform/console/render_terminal.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using fault_child::PtyProgram;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;
using namespace std::chrono_literals;

// Host names (UTF-8 file system) that hold sequences and control bytes, and
// one that is no UTF-8 at all.
const std::vector<std::string> HOSTILE_NAMES = {
    "t\x1b]0;PWNED\x07.lg",
    "b\x07.lg",
    "c\x1b[2J.lg",
    "d\xc2\x9b"
    "2J.lg",
    "e\xff\xfe.lg",
    "f\x1b"
    "c.lg",
};

// A catalogue line for evil.lg whose comment holds an OSC title, a clear
// screen, a full reset, an 8-bit CSI and bytes that are no Shift-JIS.
const std::string HOSTILE_CATALOGUE =
    "EVIL ab\x1b]0;PWNED\x07\x1b]2;PWNED\x1b\\cd\x1b[2J\x1b"
    "c\x9b"
    "2Jef\x81\x20\xff\x85\x40gh\r\n";

// The sequences the renderer writes for TERM=xterm, as terminfo gives them.
std::vector<std::string> renderer_sequences() {
  ::setenv("TERM", "xterm", 1);
  TerminalSequences seq;
  if (terminfo_sequences(&seq) != 1) seq = ansi_sequences();
  std::vector<std::string> known = {seq.clear,        seq.reset,        seq.reverse,        seq.hide_cursor,
                                    seq.show_cursor,  seq.bel,          seq.to_column_zero, seq.enter_screen,
                                    seq.leave_screen, MOUSE_REPORTS_ON, MOUSE_REPORTS_OFF};
  for (int row = 0; row < 26; ++row) {
    for (int col = 0; col < 80; ++col) known.push_back(seq.move(row, col));
  }
  for (int color = 0; color < 16 && seq.foreground; ++color) {
    known.push_back(seq.foreground(color));
    known.push_back(seq.background(color));
  }
  std::vector<std::string> with_escape;
  for (const std::string& s : known) {
    if (!s.empty() && s[0] == '\x1b') with_escape.push_back(s);
  }
  // Longest first, so that a sequence is never taken for a shorter prefix.
  std::sort(with_escape.begin(), with_escape.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return with_escape;
}

// The first place where the output holds what the renderer would not
// write: an ESC that starts none of its sequences, a control byte other
// than CR, LF, BS and BEL, a byte that is no UTF-8, or a C1 control in
// UTF-8. Empty when there is none.
std::string first_foreign_byte(const std::string& out, const std::vector<std::string>& sequences) {
  for (size_t at = 0; at < out.size();) {
    const unsigned char c = static_cast<unsigned char>(out[at]);
    const std::string context = "at byte " + std::to_string(at) + ": " + out.substr(at, 16);
    if (c == 0x1b) {
      size_t length = 0;
      for (const std::string& s : sequences) {
        if (out.compare(at, s.size(), s) == 0) {
          length = s.size();
          break;
        }
      }
      if (length == 0) return "escape sequence of no renderer " + context;
      at += length;
    } else if (c < 0x20 || c == 0x7f) {
      if (c != '\r' && c != '\n' && c != '\b' && c != '\a') return "control byte " + context;
      ++at;
    } else if (c < 0x80) {
      ++at;
    } else {
      const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
      if (length == 0 || c > 0xf4 || at + length > out.size()) return "no UTF-8 " + context;
      for (int i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(out[at + i]) & 0xc0) != 0x80) return "no UTF-8 " + context;
      }
      if (c == 0xc2 && static_cast<unsigned char>(out[at + 1]) < 0xa0) return "C1 control " + context;
      at += length;
    }
  }
  return "";
}

size_t count_of(const std::string& text, char c) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

void make_hostile_directory(const fs::path& dir) {
  fs::create_directories(dir);
  for (const std::string& name : HOSTILE_NAMES) write_bytes(dir / name, "fd 1\r\n");
  write_bytes(dir / "evil.lg", "fd 2\r\n");
  write_bytes(dir / "TITLE.DAT", HOSTILE_CATALOGUE);
}

// Every entry highlighted in turn (its name and comment on the information
// lines), then a typed directory full of sequences that is refused: all the
// program writes is the renderer's, and the one BEL is the refusal's beep.
TEST(OutputSafety, OnlyTheRenderersSequencesReachTheTerminal) {
  const std::vector<std::string> sequences = renderer_sequences();
  ScratchDir scratch;
  const fs::path dir = scratch.path() / "start";
  make_hostile_directory(dir);
  PtyProgram program(dir, {},
                     {"TERM=xterm", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_CONSOLE=terminal", "ESCDELAY=50",
                      "PIKOSEL_DRIVE_A=" + dir.string()});
  ASSERT_TRUE(program.wait_for_output("Page 1/1")) << program.output();
  for (size_t step = 0; step <= HOSTILE_NAMES.size() + 1; ++step) {
    const size_t from = program.output().size();
    program.type("\x1b[C");
    // Each move redraws the highlight, from a cursor move on.
    EXPECT_TRUE(program.wait_for_output("\x1b", from, 5s)) << step;
  }
  size_t from = program.output().size();
  program.type("\x1bOQ");
  ASSERT_TRUE(program.wait_for_output("=", from)) << program.output().substr(from);
  program.type(
      "\\x\x07y\x9b"
      "2J\xc2\x9b"
      "2Jz\x1b]0;PWNED\x07w\r");
  from = program.output().size();
  // The refusal screen and its key.
  ASSERT_TRUE(program.wait_for_output("\xef\xbc\x9e", from)) << program.output().substr(from);  // the closing "＞"
  program.type(" ");
  // ESC until the list is back and takes it (keys typed before a wait
  // begins are flushed).
  int status = -1;
  for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
    program.type("\x1b");
    status = program.wait_for_exit(300ms);
  }

  EXPECT_EQ(status, 0);
  const std::string& out = program.output();
  EXPECT_EQ(first_foreign_byte(out, sequences), "");
  EXPECT_EQ(count_of(out, '\a'), 1u) << "only the refusal beeps";
}

// The catalogue of the terminal test: the comment of evil.lg holds the
// sequences, visible letters between them.
void make_comment_directory(const fs::path& dir, const std::string& comment) {
  fs::create_directories(dir);
  write_bytes(dir / "evil.lg", "fd 2\r\n");
  write_bytes(dir / "zebra.lg", "fd 3\r\n");
  write_bytes(dir / "TITLE.DAT", "EVIL " + comment + "\r\nZEBRA stripes\r\n");
}

// In tmux, the program on a directory whose first entry's comment holds
// the bytes: the pane's title stays its own, the comment's letters are
// drawn in order on the comment line, and the rest of the screen (title
// bar, frame, grid, key bar) is still there, also after a move and back.
void expect_screen_and_title_kept(const std::string& comment) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  ScratchDir scratch;
  const fs::path dir = scratch.path() / "start";
  make_comment_directory(dir, comment);
  tmux_harness::PaneRun run;
  run.cwd = dir;
  run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "ESCDELAY=50", "PIKOSEL_DRIVE_A=" + dir.string()};
  run.record_terminal_state = true;
  tmux_harness::TmuxPane pane;
  ASSERT_TRUE(pane.start(run)) << pane.capture();
  const std::string title = pane.display("#{pane_title}");
  ASSERT_TRUE(pane.wait_for_text("A:\\evil.lg\n")) << pane.capture();
  pane.send_keys({"Right"});
  ASSERT_TRUE(pane.wait_for_text("A:\\zebra.lg\n  stripes")) << pane.capture();
  pane.send_keys({"Left"});
  ASSERT_TRUE(pane.wait_for_text("A:\\evil.lg\n")) << pane.capture();

  const auto comment_letters_in_order = [](const std::string& screen) {
    const size_t line = screen.find("A:\\evil.lg\n");
    if (line == std::string::npos) return false;
    const size_t begin = line + 11;
    const std::string shown = screen.substr(begin, screen.find('\n', begin) - begin);
    size_t at = 0;
    for (const char* part : {"ab", "cd", "ef", "gh"}) {
      at = shown.find(part, at);
      if (at == std::string::npos) return false;
    }
    return true;
  };
  EXPECT_TRUE(pane.wait_for(comment_letters_in_order, 2s)) << pane.capture();
  const std::string screen = pane.capture();
  EXPECT_NE(screen.find("ピコタファイル選択"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Page 1/1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("┏━━"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ZEBRA"), std::string::npos) << screen;
  EXPECT_NE(screen.find("f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ"), std::string::npos) << screen;
  // What is left of a sequence is text of the comment line, nowhere else.
  const size_t comment_line = screen.find("A:\\evil.lg\n") + 11;
  const size_t comment_end = screen.find('\n', comment_line);
  const std::string elsewhere = screen.substr(0, comment_line) + screen.substr(comment_end);
  EXPECT_EQ(elsewhere.find("PWNED"), std::string::npos) << screen;
  EXPECT_EQ(pane.display("#{pane_title}"), title);

  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  EXPECT_EQ(pane.display("#{pane_title}"), title);
  EXPECT_EQ(pane.stty_after(), pane.stty_before());
  EXPECT_EQ(pane.modes(), pane.modes_before());
}

TEST(OutputSafety, TerminalKeepsItsTitleAndScreen) {
  struct Row {
    const char* name;
    std::string comment;
  };
  const Row rows[] = {
      {"OSC titles, BEL and ST ended",
       "ab\x1b]0;PWNED\x07"
       "cd\x1b]2;PWNED\x1b\\ef\x1b]1;PWNED\x07gh"},
      {"full reset and 8-bit CSI",
       "ab\x1b"
       "c"
       "cd\x9b"
       "2Jef\x9b"
       "Hgh"},
      {"bytes that are no Shift-JIS",
       "ab\x81\x20"
       "cd\xff"
       "ef\x85\x40gh\xfc"},
      {"device string and private message", "ab\x1bP+q544e\x1b\\cd\x1b^PWNED\x1b\\ef\x1b_PWNED\x1b\\gh"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expect_screen_and_title_kept(row.comment);
  }
}

// The PC-98 console's own sequences in a comment: as catalogue text they
// must be shown or dropped, never carried out on the program's screen.
TEST(OutputSafety, ConsoleSequencesInACommentAreNotCarriedOut) {
  struct Row {
    const char* name;
    std::string comment;
  };
  const Row rows[] = {
      {"clear screen", "ab\x1b[2Jcd\x1b*efgh"},
      {"cursor moves", "ab\x1b[1;1Hcd\x1b[12;30Hef\x1b[Kgh"},
      {"key line and colour", "ab\x1b[>1lcd\x1b[>5hef\x1b[30mgh"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expect_screen_and_title_kept(row.comment);
  }
}

}  // namespace
