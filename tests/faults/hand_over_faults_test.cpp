// The real program when its files fail it: a hand-over file that cannot be
// written (a read-only start directory, a full file system, a file size
// limit), and TEMP.$$$ or TITLE.DAT that are directories, unreadable, huge,
// or not text at all. The program runs on the PC-98 byte stream with its
// keys from a file; the screen is what that stream draws.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "platform/codeset/sjis.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using fault_child::ChildEnd;
using fault_child::ChildRun;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;

const char CANNOT_CREATE[] = "テンポラリファイルの作成ができません。";
const char ENDING[] = "動作を終了します。";
const char DAMAGED[] = "テンポラリ・ファイルに異常があります。";
const char MISSING_SEPARATOR[] = "次の行はファイル名とコメント文の区切りがありません。";

const std::string OLD_RECORD = ";0\r\n;\r\nto startup\r\n   load OLD.LG\r\n   setfile OLD.LG\r\nend\r\n";

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ChildRun pc98_run(const fs::path& dir, const std::string& keys) {
  ChildRun run;
  run.cwd = dir;
  run.env = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C"};
  run.input = keys;
  return run;
}

// A tmpfs mounted on a directory and filled to the last block; unmounted
// when it goes. mounted() is false where the machine does not allow it.
class FullFileSystem {
 public:
  explicit FullFileSystem(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    if (::geteuid() != 0 || ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) return;
    mounted_ = true;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Writes a filler until the file system refuses another byte.
  void fill() const {
    FILE* filler = std::fopen((dir_ / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(512, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    // A page may be left; single bytes take it.
    FILE* crumbs = std::fopen((dir_ / "crumbs").c_str(), "wb");
    if (crumbs == nullptr) return;
    setvbuf(crumbs, nullptr, _IONBF, 0);
    while (std::fputc('c', crumbs) != EOF) {
    }
    std::fclose(crumbs);
  }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

// RETURN picks the first file; the write of the hand-over file fails: the
// two messages, status 1, and the file of the run before as it was, with no
// temporary file beside it.
enum class Fault { read_only_directory, full_file_system, file_size_limit, directory_in_its_place };

struct WriteFaultRow {
  const char* name;
  Fault fault;
};

std::ostream& operator<<(std::ostream& out, const WriteFaultRow& row) { return out << row.name; }

const WriteFaultRow WRITE_FAULT_ROWS[] = {
    {"read-only start directory", Fault::read_only_directory},
    {"full file system", Fault::full_file_system},
    {"file size limit, its signal ignored", Fault::file_size_limit},
    {"a directory named TEMP.$$$", Fault::directory_in_its_place},
};

class HandOverWriteFaults : public testing::TestWithParam<WriteFaultRow> {};

TEST_P(HandOverWriteFaults, WriteThatFailsEndsWithTheMessagesAndKeepsThePreviousFile) {
  const WriteFaultRow& row = GetParam();
  ScratchDir scratch;
  const fs::path dir = scratch.path() / "start";
  std::optional<FullFileSystem> full;
  if (row.fault == Fault::full_file_system) {
    full.emplace(dir);
    if (!full->mounted()) {
      GTEST_SKIP() << "no tmpfs can be mounted here (the file size limit row stands for it)";
    }
  }
  fs::create_directories(dir);
  write_bytes(dir / "circle.lg", "repeat 36 [fd 10 rt 10]\r\n");
  if (row.fault == Fault::directory_in_its_place) {
    fs::create_directory(dir / "TEMP.$$$");
  } else {
    write_bytes(dir / "TEMP.$$$", OLD_RECORD);
  }
  ChildRun run = pc98_run(dir, "\r");
  switch (row.fault) {
    case Fault::read_only_directory:
      if (std::string why_not; !fault_child::permissions_bind(&why_not)) {
        GTEST_SKIP() << why_not;
      }
      fault_child::give_to_unprivileged(dir);
      ::chmod(dir.c_str(), 0555);
      run.unprivileged = true;
      break;
    case Fault::full_file_system:
      full->fill();
      break;
    case Fault::file_size_limit:
      run.file_size_limit = 16;
      run.ignore_file_size_signal = true;
      break;
    case Fault::directory_in_its_place:
      break;
  }
  const std::vector<std::string> before = names_in(dir);

  const ChildEnd end = fault_child::run_child(run);

  ::chmod(dir.c_str(), 0755);
  const std::string shown = fault_child::screen_text(fault_child::screen_of(end.out));
  EXPECT_EQ(end.status, 1) << shown;
  EXPECT_NE(shown.find(CANNOT_CREATE), std::string::npos) << shown;
  EXPECT_NE(shown.find(ENDING), std::string::npos) << shown;
  if (row.fault == Fault::directory_in_its_place) {
    EXPECT_TRUE(fs::is_directory(dir / "TEMP.$$$"));
    EXPECT_TRUE(fs::is_empty(dir / "TEMP.$$$"));
  } else {
    EXPECT_EQ(read_bytes(dir / "TEMP.$$$"), OLD_RECORD);
  }
  EXPECT_EQ(names_in(dir), before) << "nothing left beside the old file";
}

INSTANTIATE_TEST_SUITE_P(Faults, HandOverWriteFaults, testing::ValuesIn(WRITE_FAULT_ROWS));

// A shell's `ulimit -f` leaves SIGXFSZ at its default, which ends the
// process at the first write past the limit: the program must take the
// failed write as any other (messages, status 1, no temporary file left),
// not die of the signal with its temporary file on disk.
TEST(HandOverFaults, FileSizeLimitWithItsSignalAtTheDefault) {
  ScratchDir scratch;
  const fs::path dir = scratch.path();
  write_bytes(dir / "circle.lg", "fd 10\r\n");
  write_bytes(dir / "TEMP.$$$", OLD_RECORD);
  ChildRun run = pc98_run(dir, "\r");
  run.file_size_limit = 16;

  const ChildEnd end = fault_child::run_child(run);

  const std::string shown = fault_child::screen_text(fault_child::screen_of(end.out));
  EXPECT_EQ(end.status, 1) << shown;
  EXPECT_NE(shown.find(CANNOT_CREATE), std::string::npos) << shown;
  EXPECT_EQ(read_bytes(dir / "TEMP.$$$"), OLD_RECORD);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"TEMP.$$$", "circle.lg"}));
}

// Runs the program on the PC-98 stream with its keys from input under
// ptrace, and sends it signal_number as it enters its first fsync, which is
// the flush of the new hand-over file before it takes the old one's place.
// The exit status (128 + n for signal n); *reached tells whether the
// fsync came.
constexpr int PTRACE_REFUSED = 123;

int run_with_signal_at_fsync(const fs::path& dir, const std::string& input, int signal_number, bool* reached) {
  *reached = false;
  const int keys = ::memfd_create("pikosel-keys", MFD_CLOEXEC);
  if (keys < 0 || ::write(keys, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
  ::lseek(keys, 0, SEEK_SET);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(keys, 0);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    char console[] = "PIKOSEL_CONSOLE=pc98";
    char locale[] = "LC_ALL=C";
    char* envp[] = {console, locale, nullptr};
    char binary[] = PIKOSEL_BINARY;
    char* argv[] = {binary, nullptr};
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(PTRACE_REFUSED);
    ::raise(SIGSTOP);
    ::execve(binary, argv, envp);
    ::_exit(127);
  }
  ::close(keys);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  bool traced = true;
  bool exec_seen = false;
  while (::waitpid(pid, &wait_status, 0) == pid) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    if (!traced || !WIFSTOPPED(wait_status)) continue;
    const int stop = WSTOPSIG(wait_status);
    if (stop == (SIGTRAP | 0x80)) {
      struct __ptrace_syscall_info info = {};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_fsync) {
        *reached = true;
        ::kill(pid, signal_number);
        ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        traced = false;
        continue;
      }
      ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    } else {
      // The trap of the exec is the tracer's; any other signal goes on.
      const bool exec_trap = stop == SIGTRAP && !exec_seen;
      exec_seen = exec_seen || exec_trap;
      ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(exec_trap ? 0 : stop)));
    }
  }
  return -1;
}

// A signal that ends the program while it writes the hand-over file, before
// the commit: the write is cancelled, the old file stays byte for byte, and
// the temporary file of the write is not left beside it.
TEST(HandOverFaults, SignalDuringTheWriteCancelsItAndLeavesNoTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    ScratchDir scratch;
    const fs::path dir = scratch.path();
    write_bytes(dir / "circle.lg", "fd 10\r\n");
    write_bytes(dir / "TEMP.$$$", OLD_RECORD);
    bool reached = false;

    const int status = run_with_signal_at_fsync(dir, "\r", signal_number, &reached);
    if (status == PTRACE_REFUSED && !reached) GTEST_SKIP() << "ptrace is not allowed here";

    ASSERT_TRUE(reached) << "the write was never flushed";
    EXPECT_EQ(status, 128 + signal_number);
    EXPECT_EQ(read_bytes(dir / "TEMP.$$$"), OLD_RECORD);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"TEMP.$$$", "circle.lg"}));
  }
}

// Bytes that are no text: every value but ';' and line feeds, from a fixed
// generator, so that the damage is certain and the same on every run.
std::string garbage(size_t size) {
  std::string bytes;
  uint32_t state = 12345;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    const char c = static_cast<char>(state >> 23);
    if (c != ';' && c != '\n') bytes += c;
  }
  return bytes;
}

enum class Shape { bytes, directory, unreadable };

struct StrangeFile {
  const char* name;
  const char* file;  // TEMP.$$$ or TITLE.DAT
  Shape shape;
  std::string content;
  // What the run shows and ends with (ESC is the only key; the end of
  // input after it is ESC too).
  bool damaged_notice;
  const char* listed;   // a name the list shows, or nullptr for no list
  const char* comment;  // a comment of the catalogue shown, or nullptr
  int status;
  bool separator_report;
  std::optional<std::string> hand_over_after;  // none: left as it was
};

const std::string TEN_MB = std::string(10 * 1000 * 1000, 'x');

std::string repeated(const std::string& line, size_t total) {
  std::string out;
  while (out.size() < total) out += line;
  return out;
}

const StrangeFile STRANGE_FILES[] = {
    // The hand-over file.
    // ESC finds no hand-over file to update (RETURN ends in the write failure).
    {"TEMP.$$$ is a directory", "TEMP.$$$", Shape::directory, "", false, "circle.lg", nullptr, 0, false, std::nullopt},
    {"TEMP.$$$ cannot be read", "TEMP.$$$", Shape::unreadable, ";1\r\n;A:\\SUB\\\r\n", false, "circle.lg", nullptr, 0,
     false, std::nullopt},
    {"TEMP.$$$ of 10 MB after a good record", "TEMP.$$$", Shape::bytes, ";1\r\n;A:\\SUB\\\r\n" + TEN_MB, false,
     "inner.lg", nullptr, 0, false, ";1\r\n;A:\\sub\\\r\n"},
    {"TEMP.$$$ of 10 MB without a line feed", "TEMP.$$$", Shape::bytes, ";1" + TEN_MB, true, "circle.lg", nullptr, 0,
     false, ";0\r\n;\r\n"},
    {"TEMP.$$$ with NUL bytes", "TEMP.$$$", Shape::bytes, std::string(";1\r\n\0;A:\\SUB\\\r\n", 15), true, "circle.lg",
     nullptr, 0, false, ";0\r\n;\r\n"},
    {"TEMP.$$$ ends without a line feed", "TEMP.$$$", Shape::bytes, ";1\r\n;A:\\SUB\\", false, "inner.lg", nullptr, 0,
     false, ";1\r\n;A:\\sub\\\r\n"},
    {"TEMP.$$$ of binary garbage", "TEMP.$$$", Shape::bytes, garbage(4096), true, "circle.lg", nullptr, 0, false,
     ";0\r\n;\r\n"},
    // The catalogue.
    {"TITLE.DAT is a directory", "TITLE.DAT", Shape::directory, "", false, "circle.lg", nullptr, 0, false,
     std::nullopt},
    {"TITLE.DAT cannot be read", "TITLE.DAT", Shape::unreadable, "CIRCLE round\r\n", false, "circle.lg", nullptr, 0,
     false, std::nullopt},
    {"TITLE.DAT of 10 MB of good lines", "TITLE.DAT", Shape::bytes,
     repeated("CIRCLE round and round\r\n", TEN_MB.size()), false, "circle.lg", "round and round", 0, false,
     std::nullopt},
    {"TITLE.DAT of 10 MB without a line feed", "TITLE.DAT", Shape::bytes, TEN_MB, false, nullptr, nullptr, 1, true,
     std::nullopt},
    {"TITLE.DAT with a NUL in a name", "TITLE.DAT", Shape::bytes, std::string("CIRCLE round\r\nST\0AR shines\r\n", 28),
     false, nullptr, nullptr, 1, true, std::nullopt},
    {"TITLE.DAT ends without a line feed", "TITLE.DAT", Shape::bytes, "STAR x\r\nCIRCLE round", false, "circle.lg",
     "round", 0, false, std::nullopt},
    {"TITLE.DAT of binary garbage", "TITLE.DAT", Shape::bytes, garbage(4096), false, nullptr, nullptr, 1, true,
     std::nullopt},
};

std::ostream& operator<<(std::ostream& out, const StrangeFile& row) { return out << row.name; }

class StrangeFiles : public testing::TestWithParam<StrangeFile> {};

TEST_P(StrangeFiles, EachEndsAsTheProgramDocumentsIt) {
  const StrangeFile& row = GetParam();
  ScratchDir scratch;
  const fs::path dir = scratch.path() / "start";
  fs::create_directories(dir / "SUB");
  write_bytes(dir / "circle.lg", "fd 10\r\n");
  write_bytes(dir / "SUB" / "inner.lg", "fd 20\r\n");
  ChildRun run = pc98_run(dir, "\x1b");
  const fs::path target = dir / row.file;
  switch (row.shape) {
    case Shape::bytes:
      write_bytes(target, row.content);
      break;
    case Shape::directory:
      fs::create_directory(target);
      break;
    case Shape::unreadable:
      if (std::string why_not; !fault_child::permissions_bind(&why_not)) {
        GTEST_SKIP() << why_not;
      }
      write_bytes(target, row.content);
      fault_child::give_to_unprivileged(dir);
      ::chmod(target.c_str(), 0);
      run.unprivileged = true;
      break;
  }

  const ChildEnd end = fault_child::run_child(run);

  ::chmod(target.c_str(), 0644);
  const ScreenModel screen = fault_child::screen_of(end.out);
  const std::string shown = fault_child::screen_text(screen);
  EXPECT_EQ(end.status, row.status) << shown;
  EXPECT_LT(end.cpu_seconds, 5.0);
  // The notice is drawn over; what it wrote shows in the stream.
  std::string notice_sjis;
  ASSERT_TRUE(utf8_to_sjis(DAMAGED, &notice_sjis));
  EXPECT_EQ(end.out.find(notice_sjis) != std::string::npos, row.damaged_notice);
  std::string report_sjis;
  ASSERT_TRUE(utf8_to_sjis(MISSING_SEPARATOR, &report_sjis));
  EXPECT_EQ(end.out.find(report_sjis) != std::string::npos, row.separator_report);
  if (row.listed != nullptr) {
    EXPECT_NE(shown.find(row.listed), std::string::npos) << shown;
    EXPECT_NE(shown.find("Page 1/1"), std::string::npos) << shown;
  } else {
    EXPECT_EQ(shown.find("Page "), std::string::npos) << shown;
  }
  if (row.comment != nullptr) {
    EXPECT_NE(shown.find(row.comment), std::string::npos) << shown;
  }
  if (row.hand_over_after) {
    EXPECT_EQ(read_bytes(dir / "TEMP.$$$"), *row.hand_over_after);
  } else if (row.shape == Shape::bytes || row.shape == Shape::unreadable) {
    if (std::string(row.file) == "TEMP.$$$") {
      EXPECT_EQ(read_bytes(target), row.content);
    }
  }
  if (std::string(row.file) == "TITLE.DAT" && row.shape == Shape::bytes) {
    EXPECT_EQ(read_bytes(target), row.content) << "the catalogue is only read";
  }
  for (const std::string& name : names_in(dir)) EXPECT_EQ(name.rfind(".pikosel-", 0), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Files, StrangeFiles, testing::ValuesIn(STRANGE_FILES));

}  // namespace
