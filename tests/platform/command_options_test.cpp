// The command line as the platform reads it: its own options (help,
// version), the usage errors, and every form that stays the system's.
#include "platform/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
  const char* name;
  std::vector<const char*> arguments;  // after argv[0]
  CommandAction action;
  int bad_argument;                   // usage errors: index into argv, else -1
  std::vector<int> system_arguments;  // run: what the system gets, argv[0] first
};

const Row ROWS[] = {
    // The platform's own options, wherever they stand; the first decides.
    {"-h", {"-h"}, CommandAction::help, -1, {}},
    {"--help", {"--help"}, CommandAction::help, -1, {}},
    {"-V", {"-V"}, CommandAction::version, -1, {}},
    {"--version", {"--version"}, CommandAction::version, -1, {}},
    {"help after a directory", {"A:\\LOGO", "--help"}, CommandAction::help, -1, {}},
    {"help after the edit switch", {"/e", "-h"}, CommandAction::help, -1, {}},
    {"version before help", {"-V", "--help"}, CommandAction::version, -1, {}},
    {"help before an unknown option", {"-h", "--bogus"}, CommandAction::help, -1, {}},
    // Usage errors: the first argument at fault is named.
    {"unknown long option", {"--bogus"}, CommandAction::usage_error, 1, {}},
    {"unknown switch", {"-x"}, CommandAction::usage_error, 1, {}},
    {"unknown option before help", {"--bogus", "-h"}, CommandAction::usage_error, 1, {}},
    {"unknown switch after a directory", {"A:\\LOGO", "-q"}, CommandAction::usage_error, 2, {}},
    {"a lone double hyphen", {"--"}, CommandAction::usage_error, 1, {}},
    {"help spelled with one hyphen", {"-help"}, CommandAction::usage_error, 1, {}},
    {"edit switch with more letters", {"-EX"}, CommandAction::usage_error, 1, {}},
    {"long help in capitals", {"--HELP"}, CommandAction::usage_error, 1, {}},
    {"version in lower case", {"-v"}, CommandAction::usage_error, 1, {}},
    // The system's forms, passed on as they are.
    {"no arguments", {}, CommandAction::run, -1, {0}},
    {"/E", {"/E"}, CommandAction::run, -1, {0, 1}},
    {"-E", {"-E"}, CommandAction::run, -1, {0, 1}},
    {"/e", {"/e"}, CommandAction::run, -1, {0, 1}},
    {"-e", {"-e"}, CommandAction::run, -1, {0, 1}},
    {"directory", {"A:\\LOGO"}, CommandAction::run, -1, {0, 1}},
    {"directory and edit switch", {"a:\\logo", "-e"}, CommandAction::run, -1, {0, 1, 2}},
    {"edit switch first", {"-e", "a:\\logo"}, CommandAction::run, -1, {0, 1, 2}},
    {"directory with slashes", {"B:/WORK"}, CommandAction::run, -1, {0, 1}},
    {"rooted directory with a slash", {"/LOGO"}, CommandAction::run, -1, {0, 1}},
    {"slash switch that is no switch", {"/EX"}, CommandAction::run, -1, {0, 1}},
    {"rooted directory", {"\\WORK"}, CommandAction::run, -1, {0, 1}},
    {"dot", {"."}, CommandAction::run, -1, {0, 1}},
    {"parent", {".."}, CommandAction::run, -1, {0, 1}},
    {"a lone hyphen", {"-"}, CommandAction::run, -1, {0, 1}},
    {"E alone", {"E"}, CommandAction::run, -1, {0, 1}},
    {"three arguments", {"A:\\X", "B:\\Y", "/E"}, CommandAction::run, -1, {0, 1, 2, 3}},
    {"Japanese directory", {"A:\\\xe3\x81\x8b\xe3\x82\x81"}, CommandAction::run, -1, {0, 1}},
};

TEST(CommandOptionsTest, EveryFormOfTheCommandLine) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    std::vector<const char*> argv = {"pikosel"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    const CommandOptions options = read_command_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.action, row.action);
    EXPECT_EQ(options.bad_argument, row.bad_argument);
    EXPECT_FALSE(options.missing_value);
    if (row.action == CommandAction::run) {
      EXPECT_EQ(options.system_arguments, row.system_arguments);
    }
  }
}

}  // namespace

namespace {

struct PickRow {
  const char* name;
  std::vector<const char*> arguments;  // after argv[0]
  const char* value;                   // the file -p took; nullptr for a usage error
  std::vector<int> system_arguments;   // what the system gets, argv[0] first
};

// -p takes the next argument (or, as --pick=, the rest of its own) whatever
// it looks like, and the system never sees either.
TEST(CommandOptionsTest, PickTakesItsFileAndLeavesTheRestToTheSystem) {
  const PickRow rows[] = {
      {"-p and a file", {"-p", "out.txt"}, "out.txt", {0}},
      {"-p - after the edit switch", {"/e", "-p", "-"}, "-", {0, 1}},
      {"--pick before a directory", {"--pick", "f", "A:\\LOGO", "/E"}, "f", {0, 3, 4}},
      {"--pick= joined", {"--pick=/tmp/x", "/e"}, "/tmp/x", {0, 2}},
      {"a file that looks like an option", {"-p", "--help"}, "--help", {0}},
      {"-p without a file", {"/e", "-p"}, nullptr, {}},
      {"--pick with an empty file", {"--pick", ""}, nullptr, {}},
      {"--pick= with nothing after it", {"--pick="}, nullptr, {}},
  };
  for (const PickRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<const char*> argv = {"pikosel"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    const CommandOptions options = read_command_options(static_cast<int>(argv.size()), argv.data());
    if (row.value == nullptr) {
      EXPECT_EQ(options.action, CommandAction::usage_error);
      EXPECT_TRUE(options.missing_value);
      EXPECT_NE(options.value_name, nullptr);
      continue;
    }
    EXPECT_EQ(options.action, CommandAction::run);
    ASSERT_EQ(options.values.size(), 1u);
    EXPECT_EQ(options.values[0].kind, OptionKind::pick);
    EXPECT_STREQ(options.values[0].text, row.value);
    EXPECT_EQ(options.system_arguments, row.system_arguments);
  }
}

// -0 and --print0 take no value: the argument after them is the system's.
TEST(CommandOptions, PrintZeroIsAFlagBesidePick) {
  for (const char* flag : {"-0", "--print0"}) {
    SCOPED_TRACE(flag);
    const char* argv[] = {"pikosel", "-p", "-", flag, "A:\\LOGO"};
    const CommandOptions options = read_command_options(5, argv);
    EXPECT_EQ(options.action, CommandAction::run);
    ASSERT_EQ(options.values.size(), 2u);
    EXPECT_EQ(options.values[1].kind, OptionKind::print0);
    EXPECT_EQ(options.values[1].text, nullptr);
    EXPECT_EQ(options.system_arguments, (std::vector<int>{0, 4}));
  }
}

}  // namespace
