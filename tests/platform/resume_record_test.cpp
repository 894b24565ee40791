// Where the picker keeps its resume record: the state directory of the XDG
// rules, and a name per start directory that stays the same from build to
// build (a changed name would lose every user's record): 64-bit FNV-1a,
// whose value for "a" is the published af63dc4c8601ec8c.
#include <gtest/gtest.h>

#include <string>

#include "platform/resume_record.h"

namespace {

TEST(ResumeRecord, StateDirectoryFollowsTheXdgRules) {
  const struct {
    const char* what;
    const char* xdg_state_home;
    const char* home;
    std::string expected;  // empty: none
  } rows[] = {
      {"XDG_STATE_HOME", "/var/state", "/home/u", "/var/state/pikosel"},
      {"HOME when XDG_STATE_HOME is unset", nullptr, "/home/u", "/home/u/.local/state/pikosel"},
      {"a relative XDG_STATE_HOME counts as unset", "state", "/home/u", "/home/u/.local/state/pikosel"},
      {"an empty XDG_STATE_HOME counts as unset", "", "/home/u", "/home/u/.local/state/pikosel"},
      {"neither", nullptr, nullptr, ""},
      {"a relative HOME is none", nullptr, "u", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string why;
    EXPECT_EQ(resume_state_directory(row.xdg_state_home, row.home, &why), row.expected);
    EXPECT_EQ(why.empty(), !row.expected.empty()) << why;
  }
}

TEST(ResumeRecord, EachStartDirectoryHasANameOfItsOwn) {
  const struct {
    const char* start;
    const char* name;
  } rows[] = {
      {"/srv/class/week1", "week1-7680cc72fd91f260"},
      {"/srv/other/week1", "week1-c3c6f966325cef56"},
      {"/", "root-af63a24c860189fe"},
      {"/home/u/かめ .lg", "_______.lg-2f866fb4294db75e"},
      {"/tmp/.hidden", "_hidden-0a20f96fe0ab2f5e"},
      {"a", "a-af63dc4c8601ec8c"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.start);
    EXPECT_EQ(resume_record_name(row.start), row.name);
  }
}

}  // namespace
