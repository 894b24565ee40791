// The program links no test code: every routine of the test doubles is
// named test_platform::..., and no such name is in the program's binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The defined external symbols of a binary or archive, demangled, as
// "type name"; empty when nm could not read it.
std::vector<std::string> defined_symbols(const std::string& path) {
  std::vector<std::string> symbols;
  int out[2];
  if (::pipe(out) != 0) return symbols;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execlp("nm", "nm", "-C", "--defined-only", "--extern-only", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return symbols;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // "address type name"; the archive's member headers have no type.
    const size_t type = line.find(' ');
    if (type == std::string::npos || type + 3 > line.size()) continue;
    symbols.push_back(line.substr(type + 1));
  }
  return symbols;
}

TEST(NoTestCode, TheDoublesAreNamedSoThatTheProgramCanBeChecked) {
  const std::vector<std::string> symbols = defined_symbols(PIKOSEL_TEST_DOUBLES);
  ASSERT_FALSE(symbols.empty()) << "nm found no symbols in " << PIKOSEL_TEST_DOUBLES;
  for (const std::string& symbol : symbols) {
    // Weak symbols are inline code of the headers, which the program may share.
    const char type = symbol[0];
    if (type == 'W' || type == 'V' || type == 'u') continue;
    EXPECT_NE(symbol.find(" test_platform::"), std::string::npos) << symbol;
  }
}

TEST(NoTestCode, TheProgramHoldsNoSymbolOfTheDoubles) {
  const std::vector<std::string> symbols = defined_symbols(PIKOSEL_BINARY);
  bool has_console = false;
  for (const std::string& symbol : symbols) {
    EXPECT_EQ(symbol.find("test_platform::"), std::string::npos) << symbol;
    if (symbol.find(" con_putc(") != std::string::npos) has_console = true;
  }
  // A binary nm cannot read, or one stripped of its names, proves nothing.
  EXPECT_TRUE(has_console) << "no con_putc among the " << symbols.size() << " symbols of " << PIKOSEL_BINARY;
}

}  // namespace
