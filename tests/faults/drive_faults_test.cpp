// The real program's drive search over trees that fight back: a directory
// it may not read, a link that loops, links that lead out of the drive; and
// a drive whose whole tree goes away while the program waits for a key.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using fault_child::ChildEnd;
using fault_child::ChildRun;
using fault_child::F3;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;
using tmux_harness::write_bytes;

const char F1[] = "\x1bOP";
const char F2[] = "\x1bOQ";

// The names in the grid, the rows inside the list frame, sorted.
std::vector<std::string> grid_names(const ScreenModel& screen) {
  std::vector<std::string> names;
  for (int row = 5; row < 22; ++row) {
    std::istringstream words(screen.text_utf8(1, row, 78));
    for (std::string word; words >> word;) {
      if (word != "┃") names.push_back(word);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string uppercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

enum class Trap { locked_directory, loop_to_parent, loop_to_itself, relative_link_out, absolute_link_out };

struct TrapRow {
  const char* name;
  Trap trap;
  // A locked directory's mode, and whether root owns it (else the user the
  // program runs as).
  mode_t locked_mode = 0;
  bool locked_is_roots = false;
};

std::ostream& operator<<(std::ostream& out, const TrapRow& row) { return out << row.name; }

const TrapRow TRAP_ROWS[] = {
    {"a directory that cannot be read", Trap::locked_directory},
    // Its names can be read, its files not opened: none of them is listed.
    {"a directory that can be read but not entered (r--)", Trap::locked_directory, 0444},
    {"a directory of root's that others can enter but not read (711)", Trap::locked_directory, 0711, true},
    {"a link to the parent directory", Trap::loop_to_parent},
    {"a link to its own directory", Trap::loop_to_itself},
    {"a relative link out of the drive", Trap::relative_link_out},
    {"an absolute link out of the drive", Trap::absolute_link_out},
};

class DriveSearchTraps : public testing::TestWithParam<TrapRow> {};

TEST_P(DriveSearchTraps, SearchEndsAndListsOnlyWhatIsOnTheDrive) {
  const TrapRow& row = GetParam();
  ScratchDir scratch;
  const fs::path drive = scratch.path() / "drive";
  const fs::path outside = scratch.path() / "outside";
  fs::create_directories(drive / "sub");
  fs::create_directories(outside);
  write_bytes(drive / "top.lg", "fd 1\r\n");
  write_bytes(drive / "sub" / "in.lg", "fd 2\r\n");
  write_bytes(outside / "secret.lg", "fd 3\r\n");
  ChildRun run;
  run.cwd = drive;
  run.env = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C", "PIKOSEL_DRIVE_A=" + drive.string()};
  // F3, the drive A, then ESC.
  run.input = std::string(F3) + "A\r\x1b";
  std::vector<std::string> hidden = {"secret.lg"};
  switch (row.trap) {
    case Trap::locked_directory:
      if (std::string why_not; !fault_child::permissions_bind(&why_not)) {
        GTEST_SKIP() << why_not;
      }
      fs::create_directories(drive / "locked" / "inner");
      write_bytes(drive / "locked" / "hid.lg", "fd 4\r\n");
      write_bytes(drive / "locked" / "inner" / "deep.lg", "fd 5\r\n");
      hidden.insert(hidden.end(), {"hid.lg", "deep.lg", "locked"});
      fault_child::give_to_unprivileged(scratch.path());
      if (row.locked_is_roots && ::lchown((drive / "locked").c_str(), 0, 0) != 0) FAIL() << "chown to root";
      ::chmod((drive / "locked").c_str(), row.locked_mode);
      run.unprivileged = true;
      break;
    case Trap::loop_to_parent:
      fs::create_directory_symlink("..", drive / "sub" / "up");
      break;
    case Trap::loop_to_itself:
      fs::create_directory_symlink(".", drive / "sub" / "self");
      break;
    case Trap::relative_link_out:
      fs::create_directory_symlink("../../outside", drive / "sub" / "out");
      break;
    case Trap::absolute_link_out:
      fs::create_directory_symlink(outside, drive / "out");
      break;
  }

  const ChildEnd end = fault_child::run_child(run);

  ::chmod((drive / "locked").c_str(), 0755);
  const ScreenModel screen = fault_child::screen_of(end.out);
  const std::string shown = fault_child::screen_text(screen);
  EXPECT_EQ(end.status, 0) << shown;
  EXPECT_LT(end.cpu_seconds, 5.0);
  EXPECT_NE(shown.find("Page 1/1"), std::string::npos) << shown;
  // Each file once, and nothing from beyond the drive or the locked door.
  EXPECT_EQ(grid_names(screen), (std::vector<std::string>{"IN", "TOP"})) << shown;
  for (const std::string& name : hidden) {
    EXPECT_EQ(end.out.find(name), std::string::npos) << name << "\n" << shown;
    EXPECT_EQ(end.out.find(uppercase(name)), std::string::npos) << name << "\n" << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Traps, DriveSearchTraps, testing::ValuesIn(TRAP_ROWS));

// The drive's tree is removed under the waiting program; then each way of
// making a new list is tried, each refused on its own screen, and the
// previous list comes back. RETURN then picks a file of a directory that is
// gone: the hand-over file cannot be written (the messages, status 1); ESC
// finds no hand-over file to update (status 0). The terminal is as before.
TEST(DriveSearchFaults, DriveThatDisappearsLeavesTheProgramWorking) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  struct Step {
    const char* name;
    std::string key;
    const char* prompt;  // the prompt of a typed answer, or nullptr
    const char* answer;
    const char* refusal;
  };
  const Step steps[] = {
      {"F1 on the vanished start directory", F1, nullptr, nullptr,
       "【カレント・ディレクトリにピコタファイルはありません】"},
      {"F2 with a path that is gone", F2, "ﾃﾞｨﾚｸﾄﾘ=", "\\sub", "パスの指定に誤りがあります。"},
      {"F3 on the empty drive", F3, "ﾄﾞﾗｲﾌﾞ=", "A", "【A ドライブには、ピコタファイルはありません】"},
  };
  struct Ending {
    const char* name;
    std::string key;
    int status;
    const char* last_words;
  };
  const Ending endings[] = {{"RETURN", "\r", 1, "テンポラリファイルの作成ができません。"}, {"ESC", "\x1b", 0, nullptr}};
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ScratchDir scratch;
    const fs::path drive = scratch.path() / "drive";
    fs::create_directories(drive / "sub");
    write_bytes(drive / "top.lg", "fd 1\r\n");
    write_bytes(drive / "sub" / "in.lg", "fd 2\r\n");
    tmux_harness::PaneRun run;
    run.cwd = drive;
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "ESCDELAY=50", "PIKOSEL_DRIVE_A=" + drive.string()};
    run.record_terminal_state = true;
    TmuxPane pane;
    ASSERT_TRUE(pane.start(run)) << pane.capture();
    ASSERT_TRUE(pane.wait_for_text("A:\\top.lg")) << pane.capture();

    fs::remove_all(drive);

    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      pane.send_bytes(step.key);
      if (step.prompt != nullptr) {
        ASSERT_TRUE(pane.wait_for_text(step.prompt)) << pane.capture();
        pane.send_text(step.answer);
        pane.send_keys({"Enter"});
      }
      ASSERT_TRUE(pane.wait_for_text(step.refusal)) << pane.capture();
      pane.send_keys({"Space"});
      // The list of before, with its key bar.
      ASSERT_TRUE(pane.wait_for([](const std::string& screen) {
        return screen.find("f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ") != std::string::npos && screen.find("何かキー") == std::string::npos &&
               screen.find("A:\\top.lg") != std::string::npos;
      })) << pane.capture();
    }
    pane.send_bytes(ending.key);
    EXPECT_EQ(pane.wait_for_exit(), ending.status) << pane.capture();
    if (ending.last_words != nullptr) {
      EXPECT_NE(pane.capture().find(ending.last_words), std::string::npos) << pane.capture();
    }
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
    EXPECT_EQ(pane.modes(), pane.modes_before());
  }
}

}  // namespace
