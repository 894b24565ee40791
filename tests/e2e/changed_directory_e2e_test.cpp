// A directory changed under the running program and its time put back, as
// `touch -r`, `rsync -a`, `tar x` and `cp -a` do: the start directory (f･1),
// a typed directory (f･2) and a drive search (f･3) each list it as it is
// now, a file added shown and a file removed gone, and that file cannot be
// picked.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

const char START_TITLE[] = "ピコタファイル選択（カレントディレクトリ）";
const char DIRECTORY_PROMPT[] = "ﾃﾞｨﾚｸﾄﾘ=";
const char DRIVE_PROMPT[] = "ﾄﾞﾗｲﾌﾞ=";
const char KEY_BAR[] = "f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ";

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The access and modification times of a directory.
struct Times {
  timespec accessed;
  timespec modified;
};

Times times_of(const fs::path& dir) {
  struct stat info {};
  EXPECT_EQ(::stat(dir.c_str(), &info), 0) << dir;
  return {info.st_atim, info.st_mtim};
}

void set_times(const fs::path& dir, const Times& times) {
  const timespec both[2] = {times.accessed, times.modified};
  EXPECT_EQ(::utimensat(AT_FDCWD, dir.c_str(), both, 0), 0) << dir;
}

// The way to a list: a key, and a typed answer after its prompt.
struct Step {
  std::string key;
  const char* prompt;  // null: no answer
  const char* answer;
};

struct SourceRow {
  const char* name;
  const char* changed;  // the directory that changes, below the scratch directory
  Step first;           // to the list the change is made under
  Step again;           // to the list of the changed directory
  const char* title;    // the changed directory's list shows it
};

// Drive A (the start directory) holds KEEP and GONE and the directory WORK
// with the same two; drive B holds them in DEEP.
const SourceRow SOURCE_ROWS[] = {
    // From a typed directory's list, so that f1 shows as a change of title.
    {"f1: the start directory", "A", {"F2", DIRECTORY_PROMPT, "\\WORK"}, {"F1", nullptr, nullptr}, START_TITLE},
    {"f2: a typed directory",
     "A/WORK",
     {"F2", DIRECTORY_PROMPT, "\\WORK"},
     {"F2", DIRECTORY_PROMPT, "\\WORK"},
     "ピコタファイル選択（指定ディレクトリ）"},
    {"f3: a drive search",
     "B/DEEP",
     {"F3", DRIVE_PROMPT, "B"},
     {"F3", DRIVE_PROMPT, "B"},
     "ピコタファイル選択（指定ドライブ）"},
};

void PrintTo(const SourceRow& row, std::ostream* out) { *out << row.name; }

class ChangedDirectory : public ::testing::TestWithParam<SourceRow> {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    for (const char* dir : {"A", "A/WORK", "B/DEEP"}) {
      fs::create_directories(root() / dir);
      for (const char* name : {"keep.lg", "gone.lg"}) tmux_harness::write_bytes(root() / dir / name, "fd 1\r\n");
    }
    // An hour old: every listing made of them is one the program may keep.
    const timespec hour_ago = {::time(nullptr) - 3600, 0};
    for (const char* dir : {"A", "A/WORK", "B", "B/DEEP"}) set_times(root() / dir, {hour_ago, hour_ago});
  }

  const fs::path& root() const { return scratch_.path(); }

  PaneRun run() const {
    PaneRun pane_run;
    pane_run.cwd = root() / "A";
    pane_run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_DRIVE_A=" + (root() / "A").string(),
                    "PIKOSEL_DRIVE_B=" + (root() / "B").string()};
    return pane_run;
  }

  // The step taken, then the list: its prompt gone and KEEP shown.
  static void take(TmuxPane& pane, const Step& step) {
    pane.send_keys({step.key});
    if (step.prompt == nullptr) return;
    ASSERT_TRUE(pane.wait_for_text(step.prompt)) << pane.capture();
    pane.send_text(step.answer);
    pane.send_keys({"Enter"});
    ASSERT_TRUE(pane.wait_for([&](const std::string& screen) {
      return !shows(screen, step.prompt) && shows(screen, "KEEP");
    })) << pane.capture();
  }

  ScratchDir scratch_;
};

TEST_P(ChangedDirectory, IsListedAsItIsNowAndItsRemovedFileIsNotPicked) {
  const SourceRow& row = GetParam();
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run())) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text("KEEP")) << pane.capture();
  take(pane, row.first);

  // A file added and one removed, and the directory's times put back.
  const fs::path changed = root() / row.changed;
  const Times before = times_of(changed);
  tmux_harness::write_bytes(changed / "fresh.lg", "fd 2\r\n");
  fs::remove(changed / "gone.lg");
  set_times(changed, before);

  take(pane, row.again);
  ASSERT_TRUE(pane.wait_for([&](const std::string& screen) {
    return shows(screen, row.title) && shows(screen, "KEEP") && !shows(screen, DIRECTORY_PROMPT) &&
           !shows(screen, DRIVE_PROMPT);
  })) << pane.capture();
  const std::string screen = pane.capture();
  EXPECT_TRUE(shows(screen, "FRESH")) << screen;
  EXPECT_FALSE(shows(screen, "GONE")) << screen;

  // The removed file's name typed, where a jump to it would be made were
  // it listed; the drive prompt opened and given up shows that the jump
  // was taken, and brings the list back as it was. RETURN then picks.
  pane.send_text("gone");
  pane.send_keys({"F3"});
  ASSERT_TRUE(pane.wait_for_text(DRIVE_PROMPT)) << pane.capture();
  EXPECT_FALSE(shows(pane.row(2), "gone.lg")) << pane.capture();
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for([](const std::string& now) { return !shows(now, DRIVE_PROMPT) && shows(now, KEY_BAR); }))
      << pane.capture();
  pane.send_keys({"Enter"});
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  const std::string hand_over = tmux_harness::read_bytes(root() / "A" / "TEMP.$$$");
  EXPECT_NE(hand_over.find("   load "), std::string::npos) << hand_over;
  EXPECT_EQ(hand_over.find("GONE"), std::string::npos) << hand_over;
}

INSTANTIATE_TEST_SUITE_P(Sources, ChangedDirectory, ::testing::ValuesIn(SOURCE_ROWS),
                         [](const ::testing::TestParamInfo<SourceRow>& row) {
                           return std::string(row.param.name).substr(0, 2);
                         });

}  // namespace
