#include "support/fresh_process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

namespace {

// What the child gave, between these lines of its standard error.
constexpr char OUTPUT_BEGINS[] = "\n--- fresh process output begins ---\n";
constexpr char OUTPUT_ENDS[] = "\n--- fresh process output ends ---\n";

bool keep_processors(unsigned processors) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  cpu_set_t kept;
  CPU_ZERO(&kept);
  unsigned count = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && count < processors; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &kept);
    ++count;
  }
  return count == processors && sched_setaffinity(0, sizeof kept, &kept) == 0;
}

[[noreturn]] void run_child(unsigned processors, const std::function<std::string()>& body) {
  if (processors > 0 && !keep_processors(processors)) {
    ADD_FAILURE() << "the child cannot be held to " << processors << " processors";
    _exit(1);
  }
  const std::string output = body();
  // A child of a death test reports nothing itself: its failures go to
  // standard error, which the test shows.
  const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < result.total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result.GetTestPartResult(i);
    if (part.failed())
      std::fprintf(stderr, "%s:%d: Failure\n%s\n", part.file_name(), part.line_number(), part.message());
  }
  std::fputs(OUTPUT_BEGINS, stderr);
  std::fwrite(output.data(), 1, output.size(), stderr);
  std::fputs(OUTPUT_ENDS, stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  // No exit handler runs: the test's own process ends the test.
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Matches any standard error of the child, keeping it.
class KeepsText : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit KeepsText(std::string* kept) : kept_(kept) {}
  bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener* /*listener*/) const override {
    *kept_ = text;
    return true;
  }
  void DescribeTo(std::ostream* out) const override { *out << "anything"; }

 private:
  std::string* kept_;
};

}  // namespace

unsigned processors_here() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&allowed));
}

std::string in_fresh_process(unsigned processors, const std::function<std::string()>& body) {
  std::string error_output;
  const ::testing::Matcher<const std::string&> keep = ::testing::MakeMatcher(new KeepsText(&error_output));
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A child that fails has its standard error shown by the death test.
  EXPECT_EXIT(run_child(processors, body), ::testing::ExitedWithCode(0), keep);
  GTEST_FLAG_SET(death_test_style, style);
  const size_t begins = error_output.rfind(OUTPUT_BEGINS);
  const size_t ends = error_output.rfind(OUTPUT_ENDS);
  if (begins == std::string::npos || ends == std::string::npos || ends < begins) return {};
  const size_t from = begins + sizeof OUTPUT_BEGINS - 1;
  return error_output.substr(from, ends - from);
}
