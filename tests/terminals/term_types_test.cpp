// The selector under the terminal types users still have in TERM, old and
// new, in a tmux pane: every terminfo string goes out through tputs, so no
// padding shows as text ($<5>), every cell of the sample list stands at its
// column and every key of the system reaches the program.
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"
#include "terminals/sample_screen.h"

namespace {

using terminals::Key;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

const char* const TERM_TYPES[] = {"vt100",  "vt102",         "vt220", "ansi",          "linux",
                                  "screen", "tmux-256color", "xterm", "xterm-256color"};

// tmux's name of each key of the system, in the order of terminals::Key.
const char* const KEY_NAMES[] = {"F1", "F2",   "F3",   "F4",    "F5",     "PPage", "NPage",
                                 "Up", "Down", "Left", "Right", "Escape", "Enter"};
static_assert(std::size(KEY_NAMES) == static_cast<size_t>(Key::count));

class TermType : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  void start(const std::filesystem::path& dir) {
    PaneRun run;
    run.cwd = dir;
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", std::string("TERM=") + GetParam()};
    ASSERT_TRUE(pane_.start(run)) << "tmux would not open a pane";
  }

  TmuxPane pane_;
};

bool shows_padding(const std::string& screen) {
  return screen.find("$<") != std::string::npos || screen.find("$$$") != std::string::npos;
}

TEST_P(TermType, SampleScreenCellsStandAtTheirColumns) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(dir.path()));
  ASSERT_TRUE(pane_.wait_for([](const std::string& screen) { return terminals::sample_list_ready(screen, true); }))
      << pane_.capture();
  const std::string screen = pane_.capture();
  EXPECT_FALSE(shows_padding(screen)) << screen;
  terminals::expect_sample_list(screen, true);
  pane_.send_keys({"Escape"});
  EXPECT_EQ(pane_.wait_for_exit(), 0) << pane_.capture();
}

TEST_P(TermType, EveryKeyOfTheSystemReachesTheProgram) {
  ScratchDir dir;
  terminals::make_two_pages(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(dir.path()));
  const terminals::Driver driver = {
      [this](Key key) { pane_.send_keys({KEY_NAMES[static_cast<size_t>(key)]}); },
      [this](const std::function<bool(const std::string&)>& condition) {
        return pane_.wait_for(
            [&condition](const std::string& screen) { return !shows_padding(screen) && condition(screen); });
      },
      [this] { return pane_.capture(); },
  };
  ASSERT_NO_FATAL_FAILURE(terminals::run_key_journey(driver, true));
  EXPECT_EQ(pane_.wait_for_exit(), 0) << pane_.capture();
  EXPECT_EQ(tmux_harness::read_bytes(dir.path() / terminals::HAND_OVER), terminals::HAND_OVER_AFTER_ESC);
}

INSTANTIATE_TEST_SUITE_P(Terms, TermType, ::testing::ValuesIn(TERM_TYPES),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           std::string name = row.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
