// The choice handed to the caller (-p FILE, -p -) in a terminal: the real
// host path of the picked or new file, nothing on Esc, the screen on the
// terminal while standard output is captured, the hand-over file as
// without -p with --hand-over and none without it, the resume record in the
// state directory instead, and the editor example of the manual run as
// written.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;
using tmux_harness::write_bytes;

const char HAND_OVER[] = "TEMP.$$$";
const char NAME_PROMPT[] = "新規ファイル名を入力して下さい。";
// The README and the manual give the second example exactly so.
const char EDITOR_EXAMPLE[] = "f=$(pikosel /e -p -) || exit; \"${EDITOR:-vi}\" \"$f\"";

class Pick : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  // The program (or a shell that runs it) in dir, in a UTF-8 locale, with
  // the built program first on PATH.
  static PaneRun run_in(const fs::path& dir, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    PaneRun run;
    run.cwd = dir;
    run.args = std::move(args);
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8",
               "PATH=" + fs::path(PIKOSEL_BINARY).parent_path().string() + ":/usr/bin:/bin"};
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.record_terminal_state = true;
    return run;
  }

  static PaneRun shell_in(const fs::path& dir, const std::string& command, const std::vector<std::string>& env = {}) {
    PaneRun run = run_in(dir, {"-c", command}, env);
    run.program = "/bin/sh";
    return run;
  }

  static void expect_terminal_as_found(TmuxPane& session) {
    ASSERT_NE(session.stty_before().find("speed"), std::string::npos);
    EXPECT_EQ(session.stty_after(), session.stty_before());
    EXPECT_EQ(session.modes(), session.modes_before());
  }

  // The picker's resume records under a state directory.
  static std::vector<fs::path> records_in(const fs::path& state) {
    std::vector<fs::path> records;
    if (!fs::is_directory(state / "pikosel")) return records;
    for (const auto& entry : fs::directory_iterator(state / "pikosel")) records.push_back(entry.path());
    return records;
  }

  // A directory of LOGO files whose first entry is the long-named one.
  static void make_files(const fs::path& dir) {
    write_bytes(dir / "my long name.lg", "to kame\r\nend\r\n");
    write_bytes(dir / "square.lg", "to square\r\nend\r\n");
  }
};

TEST_F(Pick, EnterWritesTheHostPathAndTheHandOverFileIsAsWithout) {
  ScratchDir plain;
  ScratchDir picking;
  ScratchDir out;
  make_files(plain.path());
  make_files(picking.path());
  const fs::path choice = out.path() / "choice";

  for (const bool with_pick : {false, true}) {
    SCOPED_TRACE(with_pick ? "with -p" : "without -p");
    const fs::path& dir = with_pick ? picking.path() : plain.path();
    TmuxPane session;
    ASSERT_TRUE(session.start(run_in(
        dir, with_pick ? std::vector<std::string>{"-p", choice.string(), "--hand-over"} : std::vector<std::string>{})))
        << session.capture();
    ASSERT_TRUE(session.wait_for_text("A:\\mylong~1.lg")) << session.capture();
    session.send_keys({"Enter"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
    expect_terminal_as_found(session);
  }
  EXPECT_EQ(read_bytes(picking.path() / HAND_OVER), read_bytes(plain.path() / HAND_OVER));
  EXPECT_NE(read_bytes(picking.path() / HAND_OVER).find("load MYLONG~1.LG\r\n"), std::string::npos);
  EXPECT_EQ(read_bytes(choice), fs::canonical(picking.path()).string() + "/my long name.lg\n");
  EXPECT_EQ(tmux_harness::run_program({"ls", "-A", out.path().string()}), "choice\n");
}

TEST_F(Pick, EscLeavesTheFileAsItWas) {
  ScratchDir dir;
  ScratchDir out;
  make_files(dir.path());
  write_bytes(dir.path() / HAND_OVER, ";0\r\n;\r\n");
  write_bytes(out.path() / "choice", "earlier choice\n");
  TmuxPane session;
  ASSERT_TRUE(session.start(run_in(dir.path(), {"--pick", (out.path() / "choice").string()}))) << session.capture();
  ASSERT_TRUE(session.wait_for_text("A:\\mylong~1.lg")) << session.capture();
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 130) << session.capture();
  expect_terminal_as_found(session);
  EXPECT_EQ(read_bytes(out.path() / "choice"), "earlier choice\n");
  EXPECT_EQ(read_bytes(dir.path() / HAND_OVER), ";0\r\n;\r\n");
}

// Standard output is the shell's capture: the selector is drawn on the
// terminal all the same, and $f is the path, its bytes as the host has them.
TEST_F(Pick, CapturedOutputHoldsThePathWhileTheScreenIsOnTheTerminal) {
  ScratchDir dir;
  write_bytes(dir.path() / "caf\xe9.lg", "to cafe\r\nend\r\n");  // Latin-1: no UTF-8
  TmuxPane session;
  ASSERT_TRUE(session.start(shell_in(dir.path(), "f=$(pikosel -p -); s=$?; printf '%s|%s' \"$s\" \"$f\" > result")))
      << session.capture();
  ASSERT_TRUE(session.wait_for_text("CAF~1")) << session.capture();
  EXPECT_NE(session.capture().find("Page 1/1"), std::string::npos) << session.capture();
  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  expect_terminal_as_found(session);
  EXPECT_EQ(read_bytes(dir.path() / "result"), "0|" + fs::canonical(dir.path()).string() + "/caf\xe9.lg");
}

TEST_F(Pick, TheEditorExampleEditsTheNewFileWhereItWillBeCreated) {
  ScratchDir dir;
  ScratchDir tools;
  make_files(dir.path());
  const fs::path editor = tools.path() / "editor";
  const fs::path edited = tools.path() / "edited";
  write_bytes(editor, "#!/bin/sh\nprintf '%s' \"$*\" > '" + edited.string() + "'\n");
  fs::permissions(editor, fs::perms::owner_all);

  TmuxPane session;
  ASSERT_TRUE(session.start(shell_in(dir.path(), EDITOR_EXAMPLE, {"EDITOR=" + editor.string()}))) << session.capture();
  ASSERT_TRUE(session.wait_for_text("【編集】")) << session.capture();
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text(NAME_PROMPT)) << session.capture();
  session.send_text("memo");
  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  expect_terminal_as_found(session);
  EXPECT_EQ(read_bytes(edited), fs::canonical(dir.path()).string() + "/memo.lg");
  EXPECT_FALSE(fs::exists(dir.path() / HAND_OVER));

  for (const char* doc : {"README.md", "man/pikosel.1"}) {
    SCOPED_TRACE(doc);
    std::string text = read_bytes(fs::path(PIKOSEL_SOURCE_DIR) / doc);
    // The manual page escapes its backslashes and hyphens.
    for (const auto& [escaped, plain] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\e", "\\"}}) {
      for (size_t at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at + plain.size()))
        text.replace(at, escaped.size(), plain);
    }
    EXPECT_NE(text.find(EDITOR_EXAMPLE), std::string::npos);
    EXPECT_NE(text.find("f=$(pikosel -p -) || exit; ucblogo \"$f\""), std::string::npos);
  }
}

// Every way out without a pick is status 130 and an empty capture, so that
// the documented `|| exit` stops; the shell line runs on only after a pick.
TEST_F(Pick, LeavingWithoutAPickIs130AndNothingCaptured) {
  const struct {
    const char* what;
    bool empty_dir;
    bool edit;
    std::vector<std::vector<std::string>> steps;  // keys, each group after the screen has settled
  } ways[] = {
      {"Esc", false, false, {{"Escape"}}},
      {"Enter on the blank entry of an empty directory", true, false, {{"Enter"}}},
      {"Esc after a cancelled new file", false, true, {{"Enter"}, {"Enter"}, {"Escape"}}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    ScratchDir dir;
    if (!way.empty_dir) make_files(dir.path());
    const std::string args = way.edit ? "/e -p -" : "-p -";
    TmuxPane session;
    ASSERT_TRUE(session.start(shell_in(
        dir.path(), "f=$(pikosel " + args + ") || { printf '%s|%s' $? \"$f\" > result; exit 7; }; echo ran > result")))
        << session.capture();
    ASSERT_TRUE(session.wait_for_text("Page 1/1")) << session.capture();
    for (size_t step = 0; step < way.steps.size(); ++step) {
      if (step == 1) {
        ASSERT_TRUE(session.wait_for_text(NAME_PROMPT)) << session.capture();
      }
      if (step == 2) {
        ASSERT_TRUE(session.wait_for([](const std::string& screen) {
          return screen.find(NAME_PROMPT) == std::string::npos;
        })) << session.capture();
      }
      session.send_keys(way.steps[step]);
    }
    EXPECT_EQ(session.wait_for_exit(), 7) << session.capture();
    expect_terminal_as_found(session);
    EXPECT_EQ(read_bytes(dir.path() / "result"), "130|");
  }
}

// A new file's path is the list directory and the name as typed (its case,
// its blanks, its Japanese in UTF-8), as TEMP.$$$ holds it; -0 ends it
// with a NUL.
TEST_F(Pick, ANewFilesPathIsTheNameAsTyped) {
  const struct {
    const char* typed;
    const char* host_name;
    const char* dos_name;  // as the hand-over file holds it
  } names[] = {
      {"kame", "kame.lg", "kame.lg"},
      {"my prog", "my prog.lg", "my prog.lg"},
      {"かめ", "かめ.lg", "\x82\xa9\x82\xdf.lg"},
  };
  for (const auto& name : names) {
    for (const bool print0 : {false, true}) {
      SCOPED_TRACE(std::string(name.typed) + (print0 ? " with -0" : ""));
      ScratchDir dir;
      make_files(dir.path());
      TmuxPane session;
      ASSERT_TRUE(session.start(
          shell_in(dir.path(), std::string("pikosel /e -p - --hand-over") + (print0 ? " -0" : "") + " > out")))
          << session.capture();
      ASSERT_TRUE(session.wait_for_text("【編集】")) << session.capture();
      session.send_keys({"Enter"});
      ASSERT_TRUE(session.wait_for_text(NAME_PROMPT)) << session.capture();
      session.send_text(name.typed);
      session.send_keys({"Enter"});
      EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
      expect_terminal_as_found(session);
      const std::string end = print0 ? std::string(1, '\0') : "\n";
      EXPECT_EQ(read_bytes(dir.path() / "out"), fs::canonical(dir.path()).string() + "/" + name.host_name + end);
      EXPECT_NE(read_bytes(dir.path() / HAND_OVER).find(std::string("   edit A:\\") + name.dos_name + "\r\n"),
                std::string::npos)
          << read_bytes(dir.path() / HAND_OVER);
    }
  }
}

// A name that holds a terminal's control sequence is shown escaped where
// the path goes to the terminal, and the pane's title stays.
TEST_F(Pick, APathShownOnTheTerminalIsEscaped) {
  ScratchDir dir;
  write_bytes(dir.path() / "\x1b]0;PWNED\x07.lg", "to x\r\nend\r\n");
  TmuxPane session;
  ASSERT_TRUE(session.start(shell_in(dir.path(), "pikosel -p -"))) << session.capture();
  ASSERT_TRUE(session.wait_for_text("Page 1/1")) << session.capture();
  const std::string title = session.display("#{pane_title}");
  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  EXPECT_NE(session.capture().find("$'" + fs::canonical(dir.path()).string() + "/\\033]0;PWNED\\a.lg'"),
            std::string::npos)
      << session.capture();
  EXPECT_EQ(session.display("#{pane_title}"), title);
}

// Nothing is written where the picker runs: a read-only directory picks as
// any other, and the source it listed is kept in the state directory.
TEST_F(Pick, APickInAReadOnlyDirectoryWritesNoFileThere) {
  ScratchDir dir;
  ScratchDir out;
  ScratchDir state;
  make_files(dir.path());
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const fs::path choice = out.path() / "choice";
  TmuxPane session;
  ASSERT_TRUE(session.start(run_in(dir.path(), {"-p", choice.string()}, {"XDG_STATE_HOME=" + state.path().string()})))
      << session.capture();
  ASSERT_TRUE(session.wait_for_text("A:\\mylong~1.lg")) << session.capture();
  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  expect_terminal_as_found(session);
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(read_bytes(choice), fs::canonical(dir.path()).string() + "/my long name.lg\n");
  EXPECT_EQ(tmux_harness::run_program({"ls", "-A", dir.path().string()}), "my long name.lg\nsquare.lg\n");
  const std::vector<fs::path> records = records_in(state.path());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(read_bytes(records[0]),
            ";0\r\n;\r\nto startup\r\n   load MYLONG~1.LG\r\n   setfile MYLONG~1.LG\r\nend\r\n");
}

// The next -p run in the same start directory lists the source the first
// one listed last, from its record; another start directory has its own.
TEST_F(Pick, ASecondRunResumesTheFirstsSourceFromTheStateDirectory) {
  ScratchDir dir;
  ScratchDir other;
  ScratchDir out;
  ScratchDir state;
  make_files(dir.path());
  fs::create_directory(dir.path() / "work");
  write_bytes(dir.path() / "work" / "turtle.lg", "to turtle\r\nend\r\n");
  write_bytes(other.path() / "other.lg", "to other\r\nend\r\n");
  const std::vector<std::string> args = {"-p", (out.path() / "choice").string()};
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
  {
    TmuxPane first;
    ASSERT_TRUE(first.start(run_in(dir.path(), args, env))) << first.capture();
    ASSERT_TRUE(first.wait_for_text("A:\\mylong~1.lg")) << first.capture();
    first.send_keys({"F2"});
    ASSERT_TRUE(first.wait_for_text("ﾃﾞｨﾚｸﾄﾘ=")) << first.capture();
    first.send_text("work");
    first.send_keys({"Enter"});
    ASSERT_TRUE(first.wait_for_text("A:\\work\\turtle.lg")) << first.capture();
    first.send_keys({"Enter"});
    EXPECT_EQ(first.wait_for_exit(), 0) << first.capture();
  }
  EXPECT_EQ(read_bytes(out.path() / "choice"), fs::canonical(dir.path()).string() + "/work/turtle.lg\n");
  {
    TmuxPane second;
    ASSERT_TRUE(second.start(run_in(dir.path(), args, env))) << second.capture();
    ASSERT_TRUE(second.wait_for_text("A:\\work\\turtle.lg")) << second.capture();
    second.send_keys({"Escape"});
    EXPECT_EQ(second.wait_for_exit(), 130) << second.capture();
  }
  {
    TmuxPane elsewhere;
    ASSERT_TRUE(elsewhere.start(run_in(other.path(), args, env))) << elsewhere.capture();
    ASSERT_TRUE(elsewhere.wait_for_text("A:\\other.lg")) << elsewhere.capture();
    elsewhere.send_keys({"Escape"});
    EXPECT_EQ(elsewhere.wait_for_exit(), 130) << elsewhere.capture();
  }
  const std::vector<fs::path> records = records_in(state.path());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(read_bytes(records[0]), ";1\r\n;A:\\work\\\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / HAND_OVER));
  EXPECT_FALSE(fs::exists(other.path() / HAND_OVER));
}

// Where the path could not go, the run is refused before the screen opens.
TEST_F(Pick, AStandardOutputThatCannotTakeThePathIsAUsageError) {
  const struct {
    const char* redirection;
    const char* named;
  } rows[] = {
      {">&-", "-p - writes the picked path to standard output, which is closed"},
      {"1</dev/null", "-p - writes the picked path to standard output, which is not open for writing"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.redirection);
    ScratchDir dir;
    make_files(dir.path());
    TmuxPane session;
    ASSERT_TRUE(session.start(shell_in(dir.path(), std::string("pikosel -p - ") + row.redirection + " 2> err")))
        << session.capture();
    EXPECT_EQ(session.wait_for_exit(), 2) << session.capture();
    expect_terminal_as_found(session);
    const std::string err = read_bytes(dir.path() / "err");
    // The usage after the one line that names the fault.
    EXPECT_EQ(err.rfind(std::string("pikosel: ") + row.named + "\nUsage: pikosel ", 0), 0u) << err;
    EXPECT_EQ(session.capture().find("Page"), std::string::npos) << session.capture();
  }
}

TEST_F(Pick, WithoutAControllingTerminalItIsOneLineAndStatusTwo) {
  if (!tmux_harness::program_available("setsid")) GTEST_SKIP() << "setsid is not installed";
  ScratchDir dir;
  make_files(dir.path());
  TmuxPane session;
  ASSERT_TRUE(session.start(shell_in(dir.path(), "setsid -w pikosel -p - > out 2> err"))) << session.capture();
  EXPECT_EQ(session.wait_for_exit(), 2) << session.capture();
  expect_terminal_as_found(session);
  const std::string err = read_bytes(dir.path() / "err");
  EXPECT_EQ(err.rfind("pikosel: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_NE(err.find("/dev/tty"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(dir.path() / "out"), "");
  EXPECT_FALSE(fs::exists(dir.path() / HAND_OVER));
}

}  // namespace
