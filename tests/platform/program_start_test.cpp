// The program's own options and the platform errors that stop it before it
// starts, run as the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "platform/dos/dos.h"

namespace {

bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

TEST(ProgramStartTest, OwnOptionsPrintAndEndWithoutStartingTheSelector) {
  ProgramResult version = run_program({"--version"}, {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("pikosel ") + PIKOSEL_VERSION + "\n");
  EXPECT_EQ(version.err, "");

  ProgramResult help = run_program({"--help"}, {"PIKOSEL_CONSOLE=bad", "PIKOSEL_DRIVE_A=/nonexistent"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: pikosel [DIRECTORY] [/E]\n", 0), 0u) << help.out;
  for (const char* variable : {"PIKOSEL_DRIVE_A", "PIKOSEL_CONSOLE", "ESCDELAY", "NO_COLOR", "PIKOTLIB"})
    EXPECT_NE(help.out.find(variable), std::string::npos) << variable;
  EXPECT_EQ(help.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST(ProgramStartTest, PlatformErrorsAreOneLineOnStandardErrorAndStatusTwo) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* mentioned;
  };
  const std::vector<Row> rows = {
      {"drive that names no directory", {}, {"PIKOSEL_DRIVE_A=/nonexistent/pikosel"}, "PIKOSEL_DRIVE_A"},
      {"console value unknown", {}, {"PIKOSEL_CONSOLE=vt100"}, "vt100"},
      {"argument that Shift-JIS cannot hold", {"\xf0\x9f\x98\x80"}, {"PIKOSEL_CONSOLE=pc98"}, "argument"},
      {"argument that is no UTF-8", {"\xff"}, {"PIKOSEL_CONSOLE=pc98"}, "argument"},
      {"control bytes are not passed to the terminal", {"a\x1b[2J"}, {"PIKOSEL_CONSOLE=\x1b]0;x\x07"}, "?]0;x?"},
      {"--help that is not the only argument", {"--help", "/e"}, {"PIKOSEL_CONSOLE=bad"}, "PIKOSEL_CONSOLE"},
      {"-p without a file", {"/e", "-p"}, {}, "-p needs a file name"},
      {"--pick with an empty file name", {"--pick", ""}, {}, "--pick needs a file name"},
      {"--pick= with nothing after it", {"--pick="}, {}, "--pick= needs a file name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramResult result = run_program(row.arguments, row.environment);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(one_line(result.err)) << result.err;
    EXPECT_NE(result.err.find(row.mentioned), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
  }
}

}  // namespace

namespace {

TEST(ProcessTest, EnvironmentComesInShiftJis) {
  struct Row {
    const char* name;
    const char* host;  // null: unset
    const char* sjis;  // null: dos_getenv gives null
  };
  const std::vector<Row> rows = {
      {"unset", nullptr, nullptr},
      {"ASCII", "A:\\LOGO", "A:\\LOGO"},
      {"kana and kanji", "A:\\\xe3\x81\x82\xe6\x97\xa5", "A:\\\x82\xa0\x93\xfa"},
      {"half-width kana", "\xef\xbd\xb1", "\xb1"},
      {"no Shift-JIS form is unset", "\xf0\x9f\x98\x80", nullptr},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.host == nullptr) {
      ::unsetenv("PIKOSEL_TEST_VALUE");
    } else {
      ::setenv("PIKOSEL_TEST_VALUE", row.host, 1);
    }
    const char* value = dos_getenv("PIKOSEL_TEST_VALUE");
    if (row.sjis == nullptr) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, row.sjis);
    }
  }
  ::unsetenv("PIKOSEL_TEST_VALUE");
}

TEST(ProcessTest, EnvironmentTextStaysValidWhenTheValueChanges) {
  ::setenv("PIKOSEL_TEST_VALUE", "first", 1);
  const char* first = dos_getenv("PIKOSEL_TEST_VALUE");
  EXPECT_EQ(dos_getenv("PIKOSEL_TEST_VALUE"), first);  // converted once
  ::setenv("PIKOSEL_TEST_VALUE", "second", 1);
  EXPECT_STREQ(dos_getenv("PIKOSEL_TEST_VALUE"), "second");
  EXPECT_STREQ(first, "first");
  ::unsetenv("PIKOSEL_TEST_VALUE");
}

}  // namespace
