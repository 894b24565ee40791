// The caller's copy of the pick at the end of a run: the host path and a
// line feed in FILE after a pick that ends with status 0 (a new file's name
// as typed), 130 and FILE as it was without a pick, and a failure that is
// one line in the user's words and status 2.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/pick.h"
#include "platform/pick_output.h"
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
    // Each test names its target; the end of the path is the one for "-p".
    pick_set_terminator('\n');
  }

  std::string logo_dir() const { return std::filesystem::canonical(drives.host("A/LOGO")).string(); }

  TempDrives drives;
};

TEST_F(PickDelivery, OnlyAPickThatEndsTheRunWellWritesTheFile) {
  const struct {
    const char* what;
    const char* handed_over;  // null: Esc, nothing handed over
    int status;
    int expected_status;
    std::string expected;  // FILE afterwards: "old\n", or the path below the list directory
  } rows[] = {
      {"long name: the host name, not the alias", "A:\\LOGO\\MYLONG~1.LG", 0, 0, "/mylongname.lg\n"},
      {"relative to the current directory", "MYLONG~1.LG", 0, 0, "/mylongname.lg\n"},
      {"new file: its name as typed", "A:\\logo\\kame.lg", 0, 0, "/kame.lg\n"},
      {"new file with a blank", "A:\\logo\\my prog.lg", 0, 0, "/my prog.lg\n"},
      {"new file in Japanese, in UTF-8", "A:\\logo\\\x82\xa9\x82\xdf.lg", 0, 0, "/\xe3\x81\x8b\xe3\x82\x81.lg\n"},
      {"Esc: no pick", nullptr, 0, 130, "old\n"},
      {"the blank entry of an empty list: no pick", "A:\\LOGO\\        ", 0, 130, "old\n"},
      {"a fatal stop hands nothing over", "MYLONG~1.LG", 1, 1, "old\n"},
      {"a signal's status hands nothing over", "MYLONG~1.LG", 143, 143, "old\n"},
      {"no such directory: status 2, FILE kept", "A:\\NOWHERE\\X.LG", 0, 2, "old\n"},
      {"a name no host file can have", "A:\\logo\\a/b.lg", 0, 2, "old\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    drives.file("A/out/choice", "old\n");
    pick_set_target(drives.host("A/out/choice"));
    pick_hand_over(row.handed_over);  // null: nothing handed over
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(pick_deliver(row.status), row.expected_status);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const bool changed = row.expected != "old\n";
    EXPECT_EQ(drives.read("A/out/choice"), changed ? logo_dir() + row.expected : row.expected);
    if (row.expected_status == 2) {
      EXPECT_EQ(err.find("pikosel: "), 0u) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
      EXPECT_EQ(err.find("DOS"), std::string::npos) << err;
      EXPECT_NE(err.find("nothing written to " + drives.host("A/out/choice")), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(drives.list("A/out"), (std::vector<std::string>{"choice"}));  // no temporary file left
  }
}

TEST_F(PickDelivery, PrintZeroEndsThePathWithANul) {
  pick_set_target(drives.host("A/out/choice"));
  pick_set_terminator('\0');
  pick_hand_over("A:\\logo\\my prog.lg");
  ASSERT_EQ(pick_deliver(0), 0);
  EXPECT_EQ(drives.read("A/out/choice"), logo_dir() + std::string("/my prog.lg\0", 12));
}

// A terminal is shown the path as ls shows it there, $'...' around the
// control bytes; a pipe gets the bytes exact.
TEST_F(PickDelivery, OnATerminalControlBytesAreEscaped) {
  drives.file("A/LOGO/\x1b]0;PWNED\x07.lg");
  const std::string dir = logo_dir();
  std::string alias;  // the DOS name of the new file: neither of the others
  DosFindRecord record;
  for (int found = dos_find_first("A:\\LOGO\\*.LG", 0, &record); found == 0; found = dos_find_next(&record)) {
    const std::string name = record.name;
    if (name.rfind("MYLONG", 0) != 0 && name.rfind("CAF", 0) != 0) alias = name;
  }
  ASSERT_FALSE(alias.empty());
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios mode {};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);  // the bytes as written, no line discipline
  ::tcsetattr(slave, TCSANOW, &mode);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const struct {
    std::string target;
    int read_end;
    std::string expected;
  } outputs[] = {
      {::ttyname(slave), master, "$'" + dir + "/\\033]0;PWNED\\a.lg'\n"},
      {"/dev/fd/" + std::to_string(pipe_ends[1]), pipe_ends[0], dir + "/\x1b]0;PWNED\x07.lg\n"},
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.target);
    pick_set_target(output.target);
    pick_hand_over(("A:\\LOGO\\" + alias).c_str());
    ASSERT_EQ(pick_deliver(0), 0);
    char got[512] = {};
    const ssize_t n = ::read(output.read_end, got, sizeof got);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), output.expected);
  }
  for (int fd : {master, slave, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

// A terminal of another code set than UTF-8 may take any byte past ASCII as
// a C1 control (0x9B, CSI): there every such byte is escaped, as the
// messages escape them; a UTF-8 terminal shows the character.
TEST_F(PickDelivery, OnATerminalOfAnotherCodeSetEveryByteBeyondAsciiIsEscaped) {
  // U+201B, whose UTF-8 form ends in 0x9B, and one C1 control as UTF-8.
  drives.file(
      "A/C1/a\xe2\x80\x9b"
      "2J.lg");
  drives.file(
      "A/C1/b\xc2\x9b"
      "2J.lg");
  const std::string dir = std::filesystem::canonical(drives.host("A/C1")).string();
  const struct {
    const char* locale;
    const char* name;
    std::string expected;
  } rows[] = {
      {"C", "A",
       "$'" + dir +
           "/a\\342\\200\\233"
           "2J.lg'\n"},
      {"C", "B",
       "$'" + dir +
           "/b\\302\\233"
           "2J.lg'\n"},
      {"C.UTF-8", "A",
       dir + "/a\xe2\x80\x9b"
             "2J.lg\n"},
      {"C.UTF-8", "B",
       "$'" + dir +
           "/b\\302\\233"
           "2J.lg'\n"},
  };
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios mode {};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  const char* kept = std::getenv("LC_ALL");
  const std::string kept_locale = kept != nullptr ? kept : "";
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.locale) + ", file " + row.name);
    ::setenv("LC_ALL", row.locale, 1);
    std::string alias;
    DosFindRecord record;
    for (int found = dos_find_first("A:\\C1\\*.LG", 0, &record); found == 0; found = dos_find_next(&record)) {
      if (record.name[0] == row.name[0]) alias = record.name;
    }
    ASSERT_FALSE(alias.empty());
    pick_set_target(::ttyname(slave));
    pick_hand_over(("A:\\C1\\" + alias).c_str());
    ASSERT_EQ(pick_deliver(0), 0);
    char got[512] = {};
    const ssize_t n = ::read(master, got, sizeof got);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), row.expected);
  }
  if (kept != nullptr) {
    ::setenv("LC_ALL", kept_locale.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  ::close(master);
  ::close(slave);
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
