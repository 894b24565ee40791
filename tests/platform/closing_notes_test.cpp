// What a fatal stop tells on standard error as the exit writes it: memory
// only when memory ran out, beside whatever else the run noted.
#include "platform/closing_notes.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/exit.h"
#include "platform/testing.h"

namespace {

struct StopRow {
  const char* name;
  bool catalogue_line_without_blank;
  bool memory_ran_out;
  std::string standard_error;  // all of it
};

const std::string CATALOGUE_NOTE =
    "pikosel: stopped by the catalogue TITLE.DAT: line 2 has no blank between the file name and the comment\n";
const std::string MEMORY_NOTE = "pikosel: stopped: out of memory\n";

const StopRow STOP_ROWS[] = {
    {"a stop that no note names", false, false, ""},
    {"a stop for memory", false, true, MEMORY_NOTE},
    {"a stop by the catalogue", true, false, CATALOGUE_NOTE},
    {"memory that ran out once the catalogue's stop was noted", true, true, CATALOGUE_NOTE + MEMORY_NOTE},
};

// The death test's pattern that matches text and nothing else.
std::string whole(const std::string& text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// Each stop in a process of its own, started afresh: no worker of another
// test runs in it, and the exit is the real one.
TEST(ClosingNotesOfAStop, MemoryIsToldOnlyWhenItRanOut) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const StopRow& row : STOP_ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EXIT(
        {
          test_platform::set_exit_hook(nullptr);
          if (row.catalogue_line_without_blank) note_catalogue_line_without_separator("TITLE.DAT", 2);
          if (row.memory_ran_out) dos_out_of_memory();
          dos_exit(1);
        },
        ::testing::ExitedWithCode(1), whole(row.standard_error));
  }
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
