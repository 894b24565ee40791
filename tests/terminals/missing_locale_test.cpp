// A locale that is named but not installed (the default on a fresh system,
// and common over ssh): one whose name says UTF-8 is shown as UTF-8; any
// other falls back to ASCII, and after the run one line on standard error
// names the locale and how to generate it.
#include <string>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"
#include "terminals/sample_screen.h"

namespace {

using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

struct MissingLocale {
  const char* name;
  const char* lang;
  bool japanese_shown;
  const char* note;  // on the screen after the run; "" for none
};

const MissingLocale LOCALES[] = {
    {"ja_JP_UTF_8", "ja_JP.UTF-8", true, ""},
    {"ja_JP_utf8", "ja_JP.utf8", true, ""},
    {"ja_JP_eucJP", "ja_JP.eucJP", false, "localedef -i ja_JP -f EUC-JP ja_JP.eucJP"},
};

void PrintTo(const MissingLocale& row, std::ostream* out) { *out << row.lang; }

class MissingLocaleRun : public ::testing::TestWithParam<MissingLocale> {};

TEST_P(MissingLocaleRun, ShowsWhatItCanAndSaysWhy) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  const MissingLocale& row = GetParam();
  ScratchDir dir;
  ScratchDir no_locales;
  tmux_harness::copy_examples(dir.path());
  PaneRun run;
  run.cwd = dir.path();
  // An empty LOCPATH: the locale is surely not installed.
  run.env = {"LOCPATH=" + no_locales.path().string(), std::string("LANG=") + row.lang, "TERM=xterm-256color",
             // glibc's newlocale keeps the list it makes of LOCPATH (once, 41
             // bytes); the pane's environment is cleared, so a sanitizer build
             // is told here of the suppressions that stop its report.
             std::string("LSAN_OPTIONS=suppressions=") + PIKOSEL_SOURCE_DIR + "/tests/support/lsan.supp"};
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run));
  const bool japanese = row.japanese_shown;
  ASSERT_TRUE(pane.wait_for([japanese](const std::string& screen) {
    return terminals::sample_list_ready(screen, japanese);
  })) << pane.capture();
  terminals::expect_sample_list(pane.capture(), japanese);

  pane.send_keys({"Escape"});
  ASSERT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  const std::string screen = pane.capture();
  if (row.note[0] == '\0') {
    EXPECT_EQ(screen.find("pikosel:"), std::string::npos) << screen;
  } else {
    EXPECT_NE(screen.find(std::string("pikosel: the locale \"") + row.lang + "\" is not installed"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find(row.note), std::string::npos) << screen;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, MissingLocaleRun, ::testing::ValuesIn(LOCALES),
                         [](const ::testing::TestParamInfo<MissingLocale>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
