// The program's own options and the platform errors that stop it before it
// starts, run as the built program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/child_process.h"
#include "support/temp_drives.h"

namespace {

// A text without any newline fails too: find then gives npos, which cannot equal size() - 1 once
// the text is known not to be empty.
bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

TEST(ProgramStartTest, OwnOptionsPrintAndEndWithoutStartingTheSelector) {
  ProgramResult version = run_program({"--version"}, {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("pikosel ") + PIKOSEL_VERSION + "\n");
  EXPECT_EQ(version.err, "");

  // Both values would stop an ordinary start, so status 0 here shows that help is answered before
  // the console and the drives are looked at.
  ProgramResult help = run_program({"--help"}, {"PIKOSEL_CONSOLE=bad", "PIKOSEL_DRIVE_A=/nonexistent"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the very start, which makes this a test of how the
  // text begins.
  EXPECT_EQ(help.out.rfind("Usage: pikosel [DIRECTORY] [/E]\n", 0), 0u) << help.out;
  for (const char* variable : {"PIKOSEL_DRIVE_A", "PIKOSEL_CONSOLE", "ESCDELAY", "NO_COLOR", "PIKOTLIB"})
    EXPECT_NE(help.out.find(variable), std::string::npos) << variable;
  EXPECT_EQ(help.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST(ProgramStartTest, LinuxOptionsAnywhereAndUsageErrors) {
  // A usage error shows every way to call the program, as --help begins.
  const std::string usage =
      "Usage: pikosel [DIRECTORY] [/E]\n"
      "       pikosel -p FILE [-0] [--hand-over] [DIRECTORY] [/E]\n"
      "       pikosel -h | --help | -V | --version\n";
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    // An empty string matches any output, since rfind then gives 0, so the usage-error rows make
    // no claim about standard output.
    const char* out_begins;  // what standard output starts with
    // Null marks a row that must succeed and leave standard error empty.
    const char* named;       // usage errors: in the first line of standard error
  };
  // The version row joins PIKOSEL_VERSION to its neighbours at compile time, so the macro has to
  // be a string literal. In the row with control bytes the argument holds one real escape byte,
  // while the message must show the four characters \x1b in its place.
  const std::vector<Row> rows = {
      {"-h", {"-h"}, 0, "Usage: pikosel", nullptr},
      {"--help after the edit switch", {"/e", "--help"}, 0, "Usage: pikosel", nullptr},
      {"-V after a directory", {"A:\\LOGO", "-V"}, 0, "pikosel " PIKOSEL_VERSION "\n", nullptr},
      {"unknown long option", {"--bogus"}, 2, "", "\"--bogus\""},
      {"unknown switch", {"-x"}, 2, "", "\"-x\""},
      {"unknown switch after the edit switch", {"-e", "-q"}, 2, "", "\"-q\""},
      {"control bytes in the option", {"--a\x1b[2J"}, 2, "", "\"--a\\x1b[2J\""},
      {"-p without a file", {"/e", "-p"}, 2, "", "-p needs a file name"},
      {"--pick with an empty file name", {"--pick", ""}, 2, "", "--pick needs a file name"},
      {"--pick= with nothing after it", {"--pick="}, 2, "", "--pick= needs a file name"},
      {"-0 without -p", {"--print0", "/e"}, 2, "", "-0 ends the picked path, and needs -p FILE"},
      {"--hand-over without -p", {"--hand-over"}, 2, "", "--hand-over keeps TEMP.$$$ for a pick, and needs -p FILE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The drive and console errors would come next: options are read first.
    const ProgramResult result = run_program(row.arguments, {"PIKOSEL_CONSOLE=bad", "PIKOSEL_DRIVE_A=/nonexistent"});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out.rfind(row.out_begins, 0), 0u) << result.out;
    if (row.named == nullptr) {
      EXPECT_EQ(result.err, "");
      continue;
    }
    const size_t first_end = result.err.find('\n');
    // This has to stop the test: with no newline first_end is npos, first_end + 1 wraps to 0, and
    // the comparison below would look at the whole text instead of what follows the first line.
    ASSERT_NE(first_end, std::string::npos) << result.err;
    EXPECT_NE(result.err.substr(0, first_end).find(row.named), std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(first_end + 1), usage);
  }
  // Ties the copy of the usage text above to what --help really prints, so the two cannot drift
  // apart unnoticed.
  EXPECT_EQ(run_program({"--help"}, {}).out.rfind(usage, 0), 0u);
}

// Standard output on /dev/full, or closed: help and version cannot be
// written, and the run says so.
TEST(ProgramStartTest, OwnOptionsReportAWriteThatFails) {
  struct Row {
    const char* name;
    const char* argument;
    // The two ways fail differently: /dev/full opens normally and refuses the data when it is
    // written, while a closed descriptor 1 gives the program nothing to write to.
    bool closed;  // standard output closed rather than full
  };
  const Row rows[] = {
      {"help to a full device", "--help", false},
      {"version to a full device", "-V", false},
      {"help to a closed output", "-h", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    // The program is started by hand here because its standard output has to be replaced between
    // fork and exec; only standard error comes back, through the pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(err[1], 2);
      if (row.closed) {
        ::close(1);
      } else {
        ::dup2(::open("/dev/full", O_WRONLY), 1);
      }
      ::execl(PIKOSEL_BINARY, PIKOSEL_BINARY, row.argument, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    // The loop ends at end of file, which comes once no process holds the write end. The parent
    // therefore closed its own copy first; otherwise read would wait for ever after the program
    // had ended.
    std::string message;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(got));
    ::close(err[0]);
    // Waiting comes after the pipe is drained, so a program with much to say cannot block on a
    // full pipe while the parent waits for it.
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    ASSERT_TRUE(WIFEXITED(wait_status));
    // A failed exec ends the child with 127, so it cannot pass for the program's own status 2.
    EXPECT_EQ(WEXITSTATUS(wait_status), 2);
    EXPECT_TRUE(one_line(message)) << message;
    EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
  }
}

TEST(ProgramStartTest, PlatformErrorsAreOneLineOnStandardErrorAndStatusTwo) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* mentioned;
  };
  // Some literals are cut in two after \x9b because a hex escape takes in all hex digits that
  // follow: \x9b2J in one piece would read as \x9b2 and then J. The last row mixes a lone 0x9b,
  // the valid UTF-8 pair c2 9b and a lead byte without its followers; all of them must come out
  // escaped, byte by byte.
  const std::vector<Row> rows = {
      {"drive that names no directory", {}, {"PIKOSEL_DRIVE_A=/nonexistent/pikosel"}, "PIKOSEL_DRIVE_A"},
      {"console value unknown", {}, {"PIKOSEL_CONSOLE=vt100"}, "vt100"},
      {"argument that Shift-JIS cannot hold", {"\xf0\x9f\x98\x80"}, {"PIKOSEL_CONSOLE=pc98"}, "argument"},
      {"argument that is no UTF-8", {"\xff"}, {"PIKOSEL_CONSOLE=pc98"}, "argument"},
      {"control bytes are not passed to the terminal",
       {"a\x1b[2J"},
       {"PIKOSEL_CONSOLE=\x1b]0;x\x07"},
       "\\x1b]0;x\\x07"},
      {"8-bit CSI in a drive variable, C locale",
       {},
       {"LC_ALL=C",
        "PIKOSEL_DRIVE_A=/tmp/a\x9b"
        "2J\x9b"
        "1;1HPWNED"},
       "PIKOSEL_DRIVE_A=/tmp/a\\x9b2J\\x9b1;1HPWNED"},
      {"UTF-8 C1 and bad UTF-8 in a drive variable, UTF-8 locale",
       {},
       {"LC_ALL=C.UTF-8",
        "PIKOSEL_DRIVE_A=/tmp/a\x9b\xc2\x9b"
        "2J\xe8"},
       "/tmp/a\\x9b\\xc2\\x9b2J\\xe8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramResult result = run_program(row.arguments, row.environment);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(one_line(result.err)) << result.err;
    EXPECT_NE(result.err.find(row.mentioned), std::string::npos) << result.err;
    // The escaped form was looked for above; this makes sure the raw byte is not printed as well,
    // including 0x9b, which some terminals take as the start of a control sequence.
    for (char control : {'\x1b', '\x07', '\x9b'}) EXPECT_EQ(result.err.find(control), std::string::npos);
  }
}

// Runs the program from a host directory that may be too deep to name.
ProgramResult run_in(int dir_fd, const std::vector<std::string>& environment,
                     const std::vector<std::string>& arguments = {}) {
  // The old directory is kept as a descriptor, so the way back needs no path name. The change of
  // directory holds for the whole test process and must be undone before the next row runs.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(::fchdir(dir_fd), 0);
  ProgramResult result = run_program(arguments, environment);
  EXPECT_EQ(::fchdir(back), 0);
  ::close(back);
  return result;
}

// Directories made below dir_fd, one level at a time (a whole path would
// pass PATH_MAX); returns the deepest, open.
int make_levels(int dir_fd, const std::string& name, int levels) {
  // The copy lets the loop close each level as it goes down while the caller's dir_fd stays open.
  // The caller owns the descriptor returned, even with levels 0, when it is this copy.
  int at = ::dup(dir_fd);
  for (int i = 0; i < levels; ++i) {
    EXPECT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
    const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  return at;
}

// A current directory or a drive that the host cannot name says so, and
// one whose name holds control bytes shows them escaped.
TEST(ProgramStartTest, PlacesTheHostCannotNameOrShowHaveMessagesThatSaySo) {
  TempDrives drives;
  drives.dir("mapped");
  const int tree = ::open(drives.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(tree, 0);
  // A name of 99 bytes and its slash make 100 bytes a level, so 60 levels pass the 4096 bytes of
  // PATH_MAX on Linux.
  const std::string hundred(99, 'd');
  const int deep = make_levels(tree, hundred, 60);  // some 6,000 bytes
  // A path a little past PATH_MAX that names an existing directory.
  std::string too_long = drives.root();
  // Stops at the first length above PATH_MAX, well before the deepest level. With a root of 20
  // bytes, 40 levels give 4020 bytes and 41 give 4120, so the path ends after 41 and still names a
  // directory made above.
  for (int i = 0; i < 60 && too_long.size() <= PATH_MAX; ++i) too_long += "/" + hundred;
  const int odd = make_levels(tree,
                              "odd\x9b"
                              "2J\x1b[H",
                              1);

  struct Row {
    const char* name;
    // Borrowed from the descriptors opened above; two rows share deep, so none may be closed
    // before the loop over the rows is done.
    int cwd;
    std::vector<std::string> environment;
    std::vector<std::string> mentioned;
  };
  // The second row maps the tree's root as drive A: lying below a mapped drive does not help a
  // directory whose path cannot be read. The third starts from the root, so that the drive
  // variable alone is at fault.
  const Row rows[] = {
      {"current directory 6,000 bytes deep",
       deep,
       {"PIKOSEL_CONSOLE=pc98"},
       {"the current directory", "longer or deeper than the system can name"}},
      {"current directory 6,000 bytes deep, inside a drive",
       deep,
       {"PIKOSEL_CONSOLE=pc98", "PIKOSEL_DRIVE_A=" + drives.root()},
       {"the current directory", "longer or deeper than the system can name"}},
      {"drive variable past PATH_MAX",
       tree,
       {"PIKOSEL_CONSOLE=pc98", "PIKOSEL_DRIVE_A=" + too_long},
       {"PIKOSEL_DRIVE_A=", "(" + std::to_string(too_long.size()) + " bytes)", "longer or deeper"}},
      {"current directory named with control bytes",
       odd,
       {"LC_ALL=C.UTF-8", "PIKOSEL_CONSOLE=pc98", "PIKOSEL_DRIVE_A=" + drives.host("mapped")},
       {"odd\\x9b2J\\x1b[H lies in no mapped drive"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ProgramResult result = run_in(row.cwd, row.environment);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(one_line(result.err)) << result.err;
    for (const std::string& text : row.mentioned) EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
    for (char control : {'\x1b', '\x9b'}) EXPECT_EQ(result.err.find(control), std::string::npos);
  }
  for (int fd : {odd, deep, tree}) ::close(fd);
  // The tree's own removal cannot take paths past PATH_MAX: the deep part
  // goes one level at a time.
  const int top = ::open(drives.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // levels[0] is the root and levels[i] the directory i levels below it. All 61 stay open, so that
  // every parent can be reached without a path.
  std::vector<int> levels = {top};
  for (int i = 0; i < 60; ++i)
    levels.push_back(::openat(levels.back(), hundred.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // From the bottom up, because AT_REMOVEDIR takes only an empty directory: level i is removed
  // through its parent, levels[i - 1], and then closed. The root itself is left to TempDrives.
  for (int i = 60; i > 0; --i) {
    ::unlinkat(levels[i - 1], hundred.c_str(), AT_REMOVEDIR);
    ::close(levels[i]);
  }
  ::close(top);
}

// Host paths that the selector cannot list, and a drive variable naming a
// file: one line each, status 2, and nothing of the screen on standard output.
TEST(ProgramStartTest, HostPathsItCannotTakeAreRefusedBeforeTheScreen) {
  TempDrives drives;
  drives.dir("home");
  drives.dir("class/week1");
  drives.dir("outside");
  drives.file("class/kame.lg");
  // Measured from drive B, eight names of 8 bytes and the 7 separators between them make 71 bytes,
  // past the limit of 63; seven levels, 62 bytes, would still fit.
  std::string deep = "class";
  for (int level = 0; level < 8; ++level) deep += "/d1234567";
  drives.dir(deep);
  const std::vector<std::string> mapped = {"PIKOSEL_CONSOLE=pc98",
                                           "PIKOTLIB=", "PIKOSEL_DRIVE_A=" + drives.host("home"),
                                           "PIKOSEL_DRIVE_B=" + drives.host("class")};
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    // The PIKOTLIB row names a variable that the common list already sets, so its expected message
    // depends on the later entry winning.
    std::vector<std::string> environment;  // after the drives above
    std::vector<std::string> mentioned;
  };
  const std::vector<Row> rows = {
      {"a directory outside every drive",
       {drives.host("outside")},
       {},
       {"the directory " + drives.host("outside") + " lies outside every drive", "A: is " + drives.host("home"),
        "B: is " + drives.host("class"), "PIKOSEL_DRIVE_X"}},
      {"the same in edit mode", {drives.host("outside"), "/e"}, {}, {"lies outside every drive"}},
      {"a file", {drives.host("class/kame.lg")}, {}, {"kame.lg is not a directory"}},
      {"past 63 bytes", {drives.host(deep)}, {}, {"lies deeper than a DOS path reaches"}},
      {"PIKOTLIB outside every drive",
       {},
       {"PIKOTLIB=" + drives.host("outside")},
       {"PIKOTLIB=" + drives.host("outside") + " lies outside every drive", "PIKOSEL_DRIVE_X"}},
      {"a drive variable naming a file",
       {},
       {"PIKOSEL_DRIVE_C=" + drives.host("class/kame.lg")},
       {"PIKOSEL_DRIVE_C=" + drives.host("class/kame.lg") + ": not a directory"}},
  };
  // Home is drive A, so the current directory is a valid place to start from and the error can
  // come only from the row's own argument or variable.
  const int home = ::open(drives.host("home").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> environment = mapped;
    environment.insert(environment.end(), row.environment.begin(), row.environment.end());
    const ProgramResult result = run_in(home, environment, row.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(one_line(result.err)) << result.err;
    for (const std::string& text : row.mentioned) EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
  }
  ::close(home);
}

}  // namespace

namespace {

TEST(ProcessTest, EnvironmentComesInShiftJis) {
  struct Row {
    const char* name;
    const char* host;  // null: unset
    const char* sjis;  // null: dos_getenv gives null
  };
  // Values go in as UTF-8: e3 81 82 and e6 97 a5 become the pairs 82 a0 and 93 fa, and half-width
  // ef bd b1 becomes the single byte b1. An empty value stays an empty string, distinct from the
  // null of an unset one.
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
  // Compares the pointers, not the texts: a value that has not changed gives back the same buffer.
  EXPECT_EQ(dos_getenv("PIKOSEL_TEST_VALUE"), first);  // converted once
  ::setenv("PIKOSEL_TEST_VALUE", "second", 1);
  EXPECT_STREQ(dos_getenv("PIKOSEL_TEST_VALUE"), "second");
  // The older pointer is read again after the change, so a conversion that reused the first buffer
  // for the new value would fail here.
  EXPECT_STREQ(first, "first");
  ::unsetenv("PIKOSEL_TEST_VALUE");
}

}  // namespace
