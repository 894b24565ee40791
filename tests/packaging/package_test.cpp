// The Debian package and `make install` as a user or a distributor gets
// them: what the package holds, what lintian says of it, and that neither
// installs the program with its symbols.
#include <elf.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::ScratchDir;

struct Command {
  int status = -1;     // exit status; -1 when it did not exit
  std::string output;  // standard output and standard error together
};

// Runs argv (no shell) with standard input on /dev/null.
Command run(const std::vector<std::string>& argv) {
  Command result;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    std::vector<char*> args;
    std::vector<std::string> copies = argv;
    for (std::string& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Whether an ELF file still carries a symbol table or debugging sections;
// an empty text when it does not, else what it carries.
std::string symbols_left(const fs::path& path) {
  const std::string bytes = tmux_harness::read_bytes(path);
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return "not an ELF file";
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return "not a 64-bit ELF file";
  }
  const auto section = [&](size_t index) {
    Elf64_Shdr entry{};
    const size_t at = header.e_shoff + index * header.e_shentsize;
    if (at + sizeof entry <= bytes.size()) std::memcpy(&entry, bytes.data() + at, sizeof entry);
    return entry;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  std::string found;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr entry = section(i);
    if (names.sh_offset + entry.sh_name >= bytes.size()) continue;
    const std::string name = bytes.c_str() + names.sh_offset + entry.sh_name;
    if (entry.sh_type == SHT_SYMTAB || name.rfind(".debug", 0) == 0) found += name + " ";
  }
  return found;
}

// The package of the build tree, made once for the suite.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    if (!tmux_harness::program_available("cpack") || !tmux_harness::program_available("dpkg-deb")) {
      problem_ = "cpack or dpkg-deb is not installed";
      return;
    }
    // As make deb runs it: in the C locale the archive library cannot name
    // the samples' Japanese file names.
    const Command made = run({"env", "LC_ALL=C.UTF-8", "cpack", "-G", "DEB", "--config",
                              PIKOSEL_BUILD_DIR "/CPackConfig.cmake", "-B", scratch_->path().string()});
    for (const auto& entry : fs::directory_iterator(scratch_->path())) {
      if (entry.path().extension() == ".deb") package_ = entry.path();
    }
    if (made.status != 0 || package_.empty()) problem_ = "cpack made no package:\n" + made.output;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(problem_.empty()) << problem_; }

  static ScratchDir* scratch_;
  static fs::path package_;
  static std::string problem_;
};

ScratchDir* DebianPackage::scratch_ = nullptr;
fs::path DebianPackage::package_;
std::string DebianPackage::problem_;

TEST_F(DebianPackage, CarriesTheLicenceTheChangelogAndAStrippedProgram) {
  const Command listing = run({"dpkg-deb", "--contents", package_.string()});
  ASSERT_EQ(listing.status, 0) << listing.output;
  for (const char* path : {"./usr/bin/pikosel", "./usr/share/doc/pikosel/copyright",
                           "./usr/share/doc/pikosel/changelog.gz", "./usr/share/man/man1/pikosel.1.gz"}) {
    EXPECT_NE(listing.output.find(std::string(path) + "\n"), std::string::npos) << path << "\n" << listing.output;
  }
  const Command maintainer = run({"dpkg-deb", "--field", package_.string(), "Maintainer"});
  EXPECT_EQ(maintainer.status, 0);
  EXPECT_NE(maintainer.output.find('@'), std::string::npos) << maintainer.output;
  EXPECT_EQ(maintainer.output.find("localhost"), std::string::npos) << maintainer.output;

  ScratchDir unpacked;
  ASSERT_EQ(run({"dpkg-deb", "--extract", package_.string(), unpacked.path().string()}).status, 0);
  EXPECT_EQ(symbols_left(unpacked.path() / "usr/bin/pikosel"), "");
  const std::string copyright = tmux_harness::read_bytes(unpacked.path() / "usr/share/doc/pikosel/copyright");
  EXPECT_NE(copyright.find("License: Expat\n Permission is hereby granted"), std::string::npos) << copyright;
}

TEST_F(DebianPackage, LintianFindsNoError) {
  if (!tmux_harness::program_available("lintian")) GTEST_SKIP() << "lintian is not installed";
  const Command checked = run({"lintian", "--fail-on", "error", package_.string()});
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output.find("E: "), std::string::npos) << checked.output;
}

// `make install` of the same build tree into a scratch prefix.
TEST(MakeInstall, InstallsTheProgramStripped) {
  if (!tmux_harness::program_available("make")) GTEST_SKIP() << "make is not installed";
  ScratchDir prefix;
  const Command installed =
      run({"env", "-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL", "make", "--no-print-directory", "-C",
           PIKOSEL_SOURCE_DIR, "install", "BUILD=" PIKOSEL_BUILD_DIR, "PREFIX=" + prefix.path().string()});
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(symbols_left(prefix.path() / "bin/pikosel"), "");
  EXPECT_TRUE(fs::exists(prefix.path() / "share/doc/pikosel/copyright"));
}

}  // namespace
