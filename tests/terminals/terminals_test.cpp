// The selector in the terminals users run it in — tmux as an xterm, the
// Linux console's terminfo, GNU screen — and in a UTF-8 and a C locale:
// every piece of the frame, the key bar and the grid at its exact column,
// and each key of the system reaching the program as that terminal sends it;
// then the Japanese code sets EUC-JP and Shift-JIS.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"
#include "terminals/sample_screen.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

using terminals::Key;

// Each key as tmux names it and as the Linux console sends it.
struct KeyForms {
  const char* tmux_name;
  const char* linux_bytes;
};

const KeyForms KEY_FORMS[] = {
    {"F1", "\x1b[[A"},    {"F2", "\x1b[[B"},    {"F3", "\x1b[[C"}, {"F4", "\x1b[[D"},  {"F5", "\x1b[[E"},
    {"PPage", "\x1b[5~"}, {"NPage", "\x1b[6~"}, {"Up", "\x1b[A"},  {"Down", "\x1b[B"}, {"Left", "\x1b[D"},
    {"Right", "\x1b[C"},  {"Escape", "\x1b"},   {"Enter", "\r"},
};
static_assert(std::size(KEY_FORMS) == static_cast<size_t>(Key::count));

// How keys reach the program: tmux's own sequences (an xterm's), or the
// bytes the Linux console sends.
enum class KeyForm { tmux_names, linux_console };

struct Terminal {
  const char* name;
  const char* term;  // the program's TERM; "" = what the terminal sets
  bool through_screen;
  KeyForm keys;
};

const Terminal TERMINALS[] = {
    {"tmux_xterm", "xterm-256color", false, KeyForm::tmux_names},
    {"linux_console", "linux", false, KeyForm::linux_console},
    {"gnu_screen", "", true, KeyForm::tmux_names},
};

struct Locale {
  const char* name;
  const char* value;
  bool utf8;
};

const Locale LOCALES[] = {
    {"utf8", "C.UTF-8", true},
    {"c", "C", false},
};

bool screen_available() { return tmux_harness::program_available("screen"); }

// GNU screen as the terminal (inside the tmux pane, which shows what screen
// draws); with an encoding, screen converts the program's output from it.
std::vector<std::string> gnu_screen(const fs::path& work, const std::string& encoding) {
  const fs::path sockets = work / "screen";
  fs::create_directories(sockets);
  ::chmod(sockets.c_str(), 0700);
  // autodetach off: screen ends with its terminal, as tmux closes the pane.
  std::string rc = "startup_message off\nautodetach off\ndefutf8 on\nvbell off\ndefscrollback 0\nhardstatus off\n";
  if (!encoding.empty()) rc += "defencoding " + encoding + "\n";
  tmux_harness::write_bytes(work / "screenrc", rc);
  return {"env", "SCREENDIR=" + sockets.string(), "screen", "-c", (work / "screenrc").string()};
}

class TerminalRun : public ::testing::TestWithParam<std::tuple<Terminal, Locale>> {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (terminal().through_screen && !screen_available()) GTEST_SKIP() << "GNU screen is not installed";
  }

  const Terminal& terminal() const { return std::get<0>(GetParam()); }
  const Locale& locale() const { return std::get<1>(GetParam()); }

  void start(const fs::path& dir) {
    PaneRun run;
    run.cwd = dir;
    run.env = {std::string("LANG=") + locale().value, std::string("LC_ALL=") + locale().value};
    if (terminal().term[0] != '\0') run.env.push_back(std::string("TERM=") + terminal().term);
    if (terminal().through_screen) run.terminal = gnu_screen(work_.path(), "");
    ASSERT_TRUE(pane_.start(run)) << "tmux would not open a pane";
  }

  void press(Key key) {
    const KeyForms& forms = KEY_FORMS[static_cast<size_t>(key)];
    if (terminal().keys == KeyForm::tmux_names) {
      pane_.send_keys({forms.tmux_name});
    } else {
      pane_.send_bytes(forms.linux_bytes);
    }
  }

  ScratchDir work_;
  TmuxPane pane_;
};

void PrintTo(const Terminal& terminal, std::ostream* out) { *out << terminal.name; }
void PrintTo(const Locale& locale, std::ostream* out) { *out << locale.value; }

TEST_P(TerminalRun, FrameKeyBarAndGridStandAtTheirColumns) {
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(dir.path()));
  const bool japanese = locale().utf8;
  ASSERT_TRUE(pane_.wait_for([&](const std::string& screen) { return terminals::sample_list_ready(screen, japanese); }))
      << pane_.capture();
  terminals::expect_sample_list(pane_.capture(), japanese);
}

TEST_P(TerminalRun, EveryKeyOfTheSystemReachesTheProgram) {
  ScratchDir dir;
  terminals::make_two_pages(dir.path());
  ASSERT_NO_FATAL_FAILURE(start(dir.path()));
  const terminals::Driver driver = {
      [this](Key key) { press(key); },
      [this](const std::function<bool(const std::string&)>& condition) { return pane_.wait_for(condition); },
      [this] { return pane_.capture(); },
  };
  ASSERT_NO_FATAL_FAILURE(terminals::run_key_journey(driver, locale().utf8));
  EXPECT_EQ(pane_.wait_for_exit(), 0) << pane_.capture();
  EXPECT_EQ(tmux_harness::read_bytes(dir.path() / terminals::HAND_OVER), terminals::HAND_OVER_AFTER_ESC);
}

std::string run_name(const ::testing::TestParamInfo<std::tuple<Terminal, Locale>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalRun,
                         ::testing::Combine(::testing::ValuesIn(TERMINALS), ::testing::ValuesIn(LOCALES)), run_name);

}  // namespace

namespace {

// Japanese code sets other than UTF-8: a locale made with localedef (none is
// installed on a stock machine), the program's output turned back into UTF-8
// by GNU screen's own conversion.
struct CodeSet {
  const char* name;
  const char* charmap;      // localedef's character map
  const char* locale;       // the locale's name under LOCPATH
  const char* screen_name;  // GNU screen's name of the encoding
};

const CodeSet CODE_SETS[] = {
    {"euc_jp", "EUC-JP", "ja_JP.eucJP", "eucJP"},
    {"shift_jis", "SHIFT_JIS", "ja_JP.SJIS", "sjis"},
};

void PrintTo(const CodeSet& code_set, std::ostream* out) { *out << code_set.charmap; }

class LegacyCodeSet : public ::testing::TestWithParam<CodeSet> {
 protected:
  static void SetUpTestSuite() { locales_ = new ScratchDir; }
  static void TearDownTestSuite() {
    delete locales_;
    locales_ = nullptr;
  }

  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (!screen_available()) GTEST_SKIP() << "GNU screen is not installed";
    if (!tmux_harness::program_available("localedef")) GTEST_SKIP() << "localedef is not installed";
    const fs::path made = locales_->path() / GetParam().locale;
    if (!fs::exists(made)) {
      // Shift-JIS is not ASCII compatible: localedef warns and still writes it.
      const std::string command = std::string("localedef --no-warnings=ascii -f ") + GetParam().charmap +
                                  " -i ja_JP '" + made.string() + "' >/dev/null 2>&1";
      [[maybe_unused]] int status = std::system(command.c_str());
    }
    if (!fs::exists(made / "LC_CTYPE")) GTEST_SKIP() << "localedef cannot make " << GetParam().locale;
  }

  static ScratchDir* locales_;
};

ScratchDir* LegacyCodeSet::locales_ = nullptr;

TEST_P(LegacyCodeSet, ShowsJapaneseAlignedInTheLocalesCodeSet) {
  ScratchDir work;
  ScratchDir dir;
  tmux_harness::copy_examples(dir.path());
  PaneRun run;
  run.cwd = dir.path();
  // glibc's newlocale keeps the list it makes of LOCPATH; a sanitizer build
  // of the program would end with a leak report for it. The pane's
  // environment is cleared, so the suppressions are named here.
  run.env = {"LOCPATH=" + locales_->path().string(), std::string("LC_ALL=") + GetParam().locale,
             std::string("LSAN_OPTIONS=suppressions=") + PIKOSEL_SOURCE_DIR + "/tests/support/lsan.supp"};
  run.terminal = gnu_screen(work.path(), GetParam().screen_name);
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run)) << "tmux would not open a pane";
  ASSERT_TRUE(pane.wait_for([](const std::string& screen) { return terminals::sample_list_ready(screen, true); }))
      << pane.capture();
  terminals::expect_sample_list_in_japanese_code_set(pane.capture());

  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
}

INSTANTIATE_TEST_SUITE_P(CodeSets, LegacyCodeSet, ::testing::ValuesIn(CODE_SETS),
                         [](const ::testing::TestParamInfo<CodeSet>& row) { return std::string(row.param.name); });

}  // namespace
