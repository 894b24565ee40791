// The program links no test code: every routine of the test doubles is
// named test_platform::..., and no such name is in the program's binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The defined external symbols of a binary or archive, demangled, as
// "type name"; empty when nm could not read it.
std::vector<std::string> defined_symbols(const std::string& path) {
  std::vector<std::string> symbols;
  const std::string command = "nm -C --defined-only --extern-only '" + path + "' 2>/dev/null";
  FILE* nm = ::popen(command.c_str(), "r");
  if (nm == nullptr) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "address type name"; the archive's member headers have no type.
    const size_t type = text.find(' ');
    if (type == std::string::npos || type + 3 > text.size()) continue;
    symbols.push_back(text.substr(type + 1));
  }
  ::pclose(nm);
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
