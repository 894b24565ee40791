// The pieces of the DOS room (a header and its source file are one piece)
// include one another one way only: a piece below never reaches a piece
// above it, directly or through others, so that each can be read and
// changed with only what lies below it in mind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Includes = std::map<std::string, std::set<std::string>>;

// A loop of pieces, each including the next and the last the first; empty
// when there is none.
std::vector<std::string> include_loop(const Includes& includes) {
  enum class Mark { unseen, open, done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::vector<std::string> loop;
  const auto visit = [&](const auto& self, const std::string& piece) -> bool {
    marks[piece] = Mark::open;
    path.push_back(piece);
    const auto found = includes.find(piece);
    if (found != includes.end()) {
      for (const std::string& below : found->second) {
        if (marks[below] == Mark::open) {
          loop.assign(std::find(path.begin(), path.end(), below), path.end());
          return true;
        }
        if (marks[below] == Mark::unseen && self(self, below)) return true;
      }
    }
    path.pop_back();
    marks[piece] = Mark::done;
    return false;
  };
  for (const auto& [piece, below] : includes) {
    if (marks[piece] == Mark::unseen && visit(visit, piece)) break;
  }
  return loop;
}

// The pieces of src/platform/dos and the pieces of it each includes.
Includes dos_includes() {
  Includes includes;
  const std::regex include_line(R"re(#include "platform/dos/([a-z_]+)\.h")re");
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PIKOSEL_SOURCE_DIR) + "/src/platform/dos")) {
    const std::string piece = entry.path().stem().string();
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    std::set<std::string>& below = includes[piece];
    for (std::sregex_iterator at(source.begin(), source.end(), include_line), end; at != end; ++at) {
      if ((*at)[1] != piece) below.insert((*at)[1]);
    }
  }
  return includes;
}

TEST(DosPieces, ALoopOfIncludesIsFoundWhereverItCloses) {
  const struct {
    const char* what;
    Includes includes;
    std::vector<std::string> loop;
  } rows[] = {
      {"one way down",
       {{"dos", {"dos_walk"}}, {"dos_walk", {"dos_scan", "dos_names"}}, {"dos_scan", {"dos_names"}}},
       {}},
      {"a piece below naming the services above", {{"dos", {"dos_walk"}}, {"dos_walk", {"dos"}}}, {"dos", "dos_walk"}},
      {"a loop through three",
       {{"dos", {"dos_directory"}}, {"dos_directory", {"dos_attributes"}}, {"dos_attributes", {"dos"}}},
       {"dos", "dos_directory", "dos_attributes"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(include_loop(row.includes), row.loop);
  }
}

TEST(DosPieces, IncludeOneAnotherOneWayOnly) {
  const Includes includes = dos_includes();
  ASSERT_TRUE(includes.contains("dos_walk")) << "no pieces read from " << PIKOSEL_SOURCE_DIR;
  const std::vector<std::string> loop = include_loop(includes);
  std::string told;
  for (const std::string& piece : loop) told += piece + " -> ";
  EXPECT_TRUE(loop.empty()) << "a loop: " << told << (loop.empty() ? "" : loop.front());
}

}  // namespace
