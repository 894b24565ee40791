// The caller's copy of the pick at the end of a run: the host path and a
// line feed in FILE after a hand-over that ends with status 0, FILE as it
// was otherwise, and a failure that is one line and status 2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process/pending_write.h"
#include "platform/process/pick.h"
#include "support/temp_drives.h"

namespace {

class PickDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.file("A/LOGO/mylongname.lg");
    drives.file("A/LOGO/caf\xe9.lg");
    drives.file("A/out/choice", "old\n");
    drives.map('A', "A");
    ASSERT_TRUE(drives.start("A/LOGO"));
    pick_reset();
  }
  // A delivered pick commits a write; the forked children of later tests
  // must not start as a run whose work is done.
  void TearDown() override {
    pick_reset();
    pending_write_reset();
  }

  std::string logo_dir() const { return std::filesystem::canonical(drives.host("A/LOGO")).string(); }

  TempDrives drives;
};

TEST_F(PickDelivery, OnlyAHandOverThatEndsTheRunWellWritesTheFile) {
  const struct {
    const char* what;
    const char* handed_over;  // null: Esc, nothing handed over
    int status;
    int expected_status;
    std::string expected;  // FILE afterwards; "" stands for the directory
  } rows[] = {
      {"long name: the host name, not the alias", "A:\\LOGO\\MYLONG~1.LG", 0, 0, "/mylongname.lg\n"},
      {"relative to the current directory", "MYLONG~1.LG", 0, 0, "/mylongname.lg\n"},
      {"new file: where it will be created", "A:\\logo\\memo.lg", 0, 0, "/MEMO.LG\n"},
      {"Esc leaves FILE as it was", nullptr, 0, 0, "old\n"},
      {"a fatal stop hands nothing over", "MYLONG~1.LG", 1, 1, "old\n"},
      {"a signal's status hands nothing over", "MYLONG~1.LG", 130, 130, "old\n"},
      {"no host file: status 2, FILE kept", "A:\\NOWHERE\\X.LG", 0, 2, "old\n"},
      {"the blank entry of an empty list", "        ", 0, 2, "old\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    drives.file("A/out/choice", "old\n");
    pick_reset();
    pick_set_target(drives.host("A/out/choice"));
    if (row.handed_over != nullptr) pick_hand_over(row.handed_over);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(pick_deliver(row.status), row.expected_status);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const bool changed = row.expected != "old\n";
    EXPECT_EQ(drives.read("A/out/choice"), changed ? logo_dir() + row.expected : row.expected);
    if (row.expected_status == 2) {
      EXPECT_EQ(err.find("pikosel: "), 0u) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(drives.list("A/out"), (std::vector<std::string>{"choice"}));  // no temporary file left
  }
}

TEST_F(PickDelivery, TheHostPathGoesOutAsItsBytes) {
  pick_set_target(drives.host("A/out/choice"));
  pick_hand_over("A:\\LOGO\\CAF~1.LG");
  ASSERT_EQ(pick_deliver(0), 0);
  EXPECT_EQ(drives.read("A/out/choice"), logo_dir() + "/caf\xe9.lg\n");
}

TEST_F(PickDelivery, ALinkStaysAndAPipeIsWrittenAsItIs) {
  drives.link("A/out/latest", "choice");
  pick_set_target(drives.host("A/out/latest"));
  pick_hand_over("MYLONG~1.LG");
  ASSERT_EQ(pick_deliver(0), 0);
  struct stat link {};
  ASSERT_EQ(::lstat(drives.host("A/out/latest").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(drives.read("A/out/choice"), logo_dir() + "/mylongname.lg\n");

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  pick_reset();
  pick_set_target("/dev/fd/" + std::to_string(pipe_ends[1]));
  pick_hand_over("MYLONG~1.LG");
  EXPECT_EQ(pick_deliver(0), 0);
  ::close(pipe_ends[1]);
  char got[256] = {};
  const ssize_t n = ::read(pipe_ends[0], got, sizeof got - 1);
  ::close(pipe_ends[0]);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), logo_dir() + "/mylongname.lg\n");
}

TEST_F(PickDelivery, AFileThatCannotBeWrittenIsOneLineAndStatusTwo) {
  for (const std::string& target : {drives.host("A/out"), drives.host("A/missing/choice")}) {
    SCOPED_TRACE(target);
    pick_reset();
    pick_set_target(target);
    pick_hand_over("MYLONG~1.LG");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(pick_deliver(0), 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("pikosel: cannot write the picked file's path to " + target + ": ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
  EXPECT_EQ(drives.read("A/out/choice"), "old\n");
}

}  // namespace
