// The manual page as man renders it: every section there, and no words run
// together (an alternating-font macro given words as arguments glues them,
// ".BR \-p ; the picked file" rendering "-p;thepickedfile").
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

const std::string PAGE = std::string(PIKOSEL_SOURCE_DIR) + "/man/pikosel.1";

// Runs of ASCII letters: the words as the spaces and punctuation leave them.
std::vector<std::string> letter_runs(const std::string& text) {
  std::vector<std::string> runs;
  std::string run;
  for (const char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(run);
  return runs;
}

// The page's source as text: requests and font changes gone, the escapes
// that stand for characters as a blank or that character.
std::string source_text(const std::string& source) {
  std::istringstream lines(source);
  std::string text;
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '.') line = line.substr(std::min(line.find(' '), line.size()));
    for (size_t at = 0; at < line.size(); ++at) {
      if (line[at] != '\\' || at + 1 == line.size()) {
        text += line[at];
        continue;
      }
      const char escape = line[++at];
      if (escape == 'f') {
        ++at;  // \fB, \fI, \fR, \fP
      } else if (escape == '(') {
        at += 2;  // \(aq, \(mu: no letters of the text
        text += ' ';
      } else if (escape == 'e') {
        text += '\\';
      } else if (escape != '&') {
        text += escape;  // \-
      }
    }
    text += '\n';
  }
  return text;
}

// man's output without overstrikes, a word hyphenated at a line's end put
// together again where the page holds it whole.
std::string rendered_words(std::string rendered, const std::set<std::string>& words) {
  std::string plain;
  for (size_t at = 0; at < rendered.size(); ++at) {
    if (at + 1 < rendered.size() && rendered[at + 1] == '\b') {
      ++at;
      continue;
    }
    plain += rendered[at];
  }
  const std::string hyphen = "\xe2\x80\x90";  // U+2010, as groff hyphenates in UTF-8
  for (size_t at = plain.find(hyphen + "\n"); at != std::string::npos; at = plain.find(hyphen + "\n", at)) {
    size_t start = at;
    while (start > 0 && std::isalpha(static_cast<unsigned char>(plain[start - 1])) != 0) --start;
    size_t next = plain.find_first_not_of(' ', at + hyphen.size() + 1);
    size_t end = next;
    while (end < plain.size() && std::isalpha(static_cast<unsigned char>(plain[end])) != 0) ++end;
    const std::string joined = plain.substr(start, at - start) + plain.substr(next, end - next);
    const std::string between = words.count(joined) != 0 ? "" : " ";
    plain.replace(at, next - at, between);
  }
  return plain;
}

TEST(ManPage, RendersEverySectionWithItsSpaces) {
  if (!tmux_harness::program_available("man")) GTEST_SKIP() << "man is not installed";
  const std::string source = tmux_harness::read_bytes(PAGE);
  ASSERT_FALSE(source.empty()) << PAGE;
  const std::string rendered = tmux_harness::run_program(
      {"env", "LC_ALL=C.UTF-8", "MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "GROFF_NO_SGR=1", "man", "-l", PAGE});
  ASSERT_FALSE(rendered.empty());

  std::istringstream lines(source);
  std::string line;
  int sections = 0;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH ", 0) != 0) continue;
    ++sections;
    EXPECT_NE(rendered.find("\n" + line.substr(4) + "\n"), std::string::npos) << line;
  }
  EXPECT_GE(sections, 9);

  const std::vector<std::string> source_runs = letter_runs(source_text(source));
  const std::set<std::string> words(source_runs.begin(), source_runs.end());
  std::set<std::string> glued;
  for (const std::string& run : letter_runs(rendered_words(rendered, words))) {
    if (words.count(run) == 0) glued.insert(run);
  }
  EXPECT_EQ(glued, std::set<std::string>{}) << rendered;
}

}  // namespace
