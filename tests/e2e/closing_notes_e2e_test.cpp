// What the run did otherwise than the user may have meant is told on
// standard error once the screen is closed, one line each, where the shell's
// user reads it; a list cut short says so on the screen too.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

// The notes below spell this number out as 32767 and 32,767, so a change here must be made in
// those strings too.
constexpr int LIST_LIMIT = 32767;

// One step of a run: wait until the screen shows text, then press the keys.
struct Step {
  std::string shown;
  // Sent in one call; keys that must wait for a new screen belong in a step of their own.
  std::vector<std::string> keys;
};

// One run and what it must leave behind. A null prepare leaves the directory with circle.lg alone;
// empty steps mean that the program ends without a key being pressed.
struct NoteRow {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // besides TERM; a UTF-8 locale unless given
  std::function<void(const fs::path& dir)> prepare;
  std::vector<Step> steps;
  int status;
  // Matched as substrings, so a row may give only the start of a note; a further note that the row
  // doesn't list goes unnoticed.
  std::vector<std::string> notes;  // each found on the screen after the run, "$DIR" the directory
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const NoteRow& row, std::ostream* out) { *out << row.name; }

std::string with_dir(std::string text, const fs::path& dir) {
  // Only the first "$DIR" is replaced, and a text without one comes back unchanged.
  const size_t at = text.find("$DIR");
  if (at != std::string::npos) text.replace(at, 4, dir.string());
  return text;
}

void many_files(const fs::path& dir, int count) {
  // Counting from 100000 keeps every number at six digits, so a name such as f100000.lg stays
  // within eight characters and three. The files can be empty because only their number matters
  // here.
  for (int i = 0; i < count; ++i) tmux_harness::write_bytes(dir / ("f" + std::to_string(100000 + i) + ".lg"), "");
}

// Must stay above NOTE_ROWS: the table copies it while it is being initialized, and objects in one
// source file are initialized in the order they are written.
const Step LIST_THEN_ESC = {"Page 1/1", {"Escape"}};
const char UTF8_LOCALE[] = "LC_ALL=C.UTF-8";

const NoteRow NOTE_ROWS[] = {
    {"C locale",
     {},
     {"LC_ALL=C"},
     nullptr,
     {LIST_THEN_ESC},
     0,
     {"pikosel: the locale \"C\" (code set ANSI_X3.4-1968) cannot show Japanese, so characters outside ASCII were "
      "shown as \"?\"; run it with LC_ALL="}},
    {"POSIX locale by LANG",
     {},
     {"LANG=POSIX"},
     nullptr,
     {LIST_THEN_ESC},
     0,
     {"pikosel: the locale \"POSIX\" (code set ANSI_X3.4-1968) cannot show Japanese", "run it with LANG="}},
    {"switch before a directory",
     {"-e", "B:\\"},
     {UTF8_LOCALE},
     nullptr,
     {LIST_THEN_ESC},
     0,
     {"pikosel: the argument \"-e\" was ignored: the edit switch /E counts only as the last argument",
      "pikosel: the argument \"B:\\\" was ignored: one directory is taken, and only when it is the one argument "
      "besides a last /E"}},
    // Esc under -p picks nothing: 130.
    {"switch and a directory after the picker's option",
     {"/e", "-p", "-", "."},
     {UTF8_LOCALE},
     nullptr,
     {LIST_THEN_ESC},
     130,
     {"pikosel: the argument \"/e\" was ignored: the edit switch /E counts only as the last argument",
      "pikosel: the argument \".\" was ignored: one directory is taken"}},
    {"three directories",
     {"x", "y", "z"},
     {UTF8_LOCALE},
     nullptr,
     {LIST_THEN_ESC},
     0,
     {"pikosel: the argument \"x\" was ignored", "pikosel: the argument \"y\" was ignored",
      "pikosel: the argument \"z\" was ignored"}},
    {"hand-over file that cannot be written",
     {},
     {UTF8_LOCALE},
     [](const fs::path& dir) { fs::create_directory(dir / "TEMP.$$$"); },
     {{"Page 1/1", {"Enter"}}},
     1,
     {"pikosel: the hand-over file $DIR/TEMP.$$$ could not be written: Is a directory"}},
    // A stop names what stopped it, with its host path and lines.
    {"catalogue line without a blank",
     {},
     {UTF8_LOCALE},
     [](const fs::path& dir) { tmux_harness::write_bytes(dir / "TITLE.DAT", "CIRCLE.LG a circle\r\nNOBLANK\r\n"); },
     {},
     1,
     {"pikosel: stopped by the catalogue $DIR/TITLE.DAT: line 2 has no blank between the file name and the comment"}},
    {"catalogue of many lines without a blank",
     {},
     {UTF8_LOCALE},
     [](const fs::path& dir) {
       std::string lines = "CIRCLE.LG a circle\r\n";
       for (int i = 0; i < 1200; ++i) lines += "NOBLANK" + std::to_string(i) + "\r\n";
       tmux_harness::write_bytes(dir / "TITLE.DAT", lines);
     },
     {},
     1,
     {"pikosel: stopped by the catalogue $DIR/TITLE.DAT: lines 2, 3, 4, 5, 6, 7, 8, 9 and 1,192 more have no blank "
      "between the file name and the comment"}},
    // The pick goes on; only the next run does not resume.
    {"resume record that cannot be written",
     {"-p", "-"},
     {UTF8_LOCALE, "XDG_STATE_HOME=/dev/null/state"},
     nullptr,
     {{"Page 1/1", {"Enter"}}},
     0,
     {"pikosel: the picker's resume record could not be written to /dev/null/state/pikosel: Not a directory; the "
      "next -p run here starts from the start directory"}},
    // With circle.lg, five files past the limit.
    {"list cut at 32,767 files",
     {},
     {UTF8_LOCALE},
     [](const fs::path& dir) { many_files(dir, LIST_LIMIT + 4); },
     {{"最初の 32767 個だけを表示します（残り 5 個は表示しません）", {"Enter"}}, {"Page 1/521", {"Escape"}}},
     0,
     {"pikosel: the list holds only the first 32,767 files found; 5 files were left out"}},
    {"catalogue cut at 32,767 lines",
     {},
     {UTF8_LOCALE},
     [](const fs::path& dir) {
       std::string lines;
       // Three lines past the limit, from NAME0 to NAME32769. Each has its blank, since a line
       // without one would stop the run instead of being counted.
       for (int i = 0; i < LIST_LIMIT + 3; ++i) lines += "NAME" + std::to_string(i) + " comment\r\n";
       tmux_harness::write_bytes(dir / "TITLE.DAT", lines);
     },
     {LIST_THEN_ESC},
     0,
     {"pikosel: only the first 32,767 lines of the catalogue $DIR/TITLE.DAT were read; 3 lines were left out"}},
};

class ClosingNotes : public ::testing::TestWithParam<NoteRow> {};

TEST_P(ClosingNotes, AreToldAfterTheScreenCloses) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  const NoteRow& row = GetParam();
  ScratchDir dir;
  tmux_harness::write_bytes(dir.path() / "circle.lg", "to circle\r\nend\r\n");
  // Runs after circle.lg is written and before the program starts, so the program finds the
  // directory complete.
  if (row.prepare) row.prepare(dir.path());
  PaneRun run;
  run.cwd = dir.path();
  run.args = row.args;
  run.env = row.env;
  run.env.push_back("TERM=xterm-256color");
  // Wide enough that no note is wrapped.
  run.cols = 250;
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run));
  for (const Step& step : row.steps) {
    // The text must be on screen before the keys go out, because keys sent too early can be
    // dropped. The long limit leaves time for the rows with more than 32,000 files or lines.
    ASSERT_TRUE(pane.wait_for_text(step.shown, std::chrono::seconds(60))) << pane.capture();
    pane.send_keys(step.keys);
  }
  // The notes are written only once the screen is closed, so the pane is captured after the exit,
  // not before.
  ASSERT_EQ(pane.wait_for_exit(), row.status) << pane.capture();
  const std::string screen = pane.capture();
  for (const std::string& note : row.notes) {
    EXPECT_NE(screen.find(with_dir(note, dir.path())), std::string::npos) << note << "\n" << screen;
  }
}

// The prefix names this suite Notes/ClosingNotes, which keeps it apart from the plain ClosingNotes
// suite of the TEST below, whose fixture is a different class.
INSTANTIATE_TEST_SUITE_P(Notes, ClosingNotes, ::testing::ValuesIn(NOTE_ROWS),
                         [](const ::testing::TestParamInfo<NoteRow>& row) {
                           std::string name;
                           for (const char* c = row.param.name; *c != '\0'; ++c) {
                             // GoogleTest takes only letters, digits and underscores here, and the
                             // results must differ from row to row: "C locale" becomes C_locale.
                             // The cast is needed because isalnum is undefined for negative char
                             // values.
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

// A run as the user meant it ends without a word on standard error.
TEST(ClosingNotes, NoneWhenAllWentAsMeant) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  tmux_harness::write_bytes(dir.path() / "circle.lg", "to circle\r\nend\r\n");
  PaneRun run;
  run.cwd = dir.path();
  // One directory with the edit switch last, the order that the notes on ignored arguments ask
  // for.
  run.args = {".", "/e"};
  run.env = {UTF8_LOCALE, "TERM=xterm-256color"};
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run));
  ASSERT_TRUE(pane.wait_for_text("Page 1/1")) << pane.capture();
  pane.send_keys({"Escape"});
  ASSERT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  // Every note in the table starts with this prefix, so its absence after the exit shows that none
  // was written.
  EXPECT_EQ(pane.capture().find("pikosel:"), std::string::npos) << pane.capture();
}

}  // namespace
