// Names typed on the list with the real program: in tmux, typed letters
// turn the pages to the name; in the PC-98 byte stream, a jump within the
// page redraws the two cells and the information lines and nothing else.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

void write_files(const fs::path& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) tmux_harness::write_bytes(dir / name, "to main\r\nend\r\n");
}

// f000 to f099, k100 to k125 (page 2), then KAME first on page 3.
std::vector<std::string> three_pages() {
  std::vector<std::string> names;
  for (int i = 0; i < 126; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%03d.lg", i < 100 ? 'f' : 'k', i);
    names.emplace_back(name);
  }
  names.insert(names.end(), {"kame.lg", "tori.lg", "zou.lg"});
  return names;
}

TEST(TypedJumpInTmux, TypingKaTurnsToThePageOfKame) {
  if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  write_files(dir.path(), three_pages());
  PaneRun run;
  run.cwd = dir.path();
  run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};
  TmuxPane pane;
  ASSERT_TRUE(pane.start(run)) << pane.capture();
  ASSERT_TRUE(pane.wait_for_text("Page 1/3")) << pane.capture();

  // The second letter has to follow within the second that keeps the text
  // going; on a loaded machine that second can pass, and the lone A then
  // matches nothing and stays in the text; after a pause of over a second K
  // starts afresh on K100, so the pair is tried again.
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    pane.send_text("K");
    ASSERT_TRUE(pane.wait_for_text("Page 2/3")) << pane.capture();
    ASSERT_NE(pane.row(2).find("A:\\k100.lg"), std::string::npos) << pane.capture();
    pane.send_text("A");
    reached = pane.wait_for_text("Page 3/3", std::chrono::milliseconds(3000));
  }
  ASSERT_TRUE(reached) << pane.capture();
  EXPECT_NE(pane.row(2).find("A:\\kame.lg"), std::string::npos) << pane.capture();
  EXPECT_EQ(tmux_harness::columns_text(pane.row(5), 2, 8), "KAME    ") << pane.capture();
  pane.send_keys({"Enter"});

  EXPECT_EQ(pane.wait_for_exit(), 0) << pane.capture();
  EXPECT_EQ(tmux_harness::read_bytes(dir.path() / "TEMP.$$$"),
            ";0\r\n;\r\nto startup\r\n   load KAME.LG\r\n   setfile KAME.LG\r\nend\r\n");
}

// The PC-98 stream of the program on dir with input as its keys.
std::string pc98_stream(const fs::path& dir, const std::string& input) {
  tmux_harness::write_bytes(dir / "keys", input);
  const std::string command =
      "cd '" + dir.string() + "' && PIKOSEL_CONSOLE=pc98 LC_ALL=C '" + PIKOSEL_BINARY + "' <keys";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(popen failed)";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "(exit status " + std::to_string(status) + ")";
  return out;
}

// The rows (from 1) of every cursor placement ESC[r;cH in stream.
std::vector<int> rows_moved_to(const std::string& stream) {
  std::vector<int> rows;
  for (size_t at = stream.find("\x1b["); at != std::string::npos; at = stream.find("\x1b[", at + 1)) {
    const size_t end = stream.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || stream[end] != 'H') continue;
    rows.push_back(std::atoi(stream.c_str() + at + 2));
  }
  return rows;
}

TEST(TypedJumpPc98Stream, AJumpWithinThePageRedrawsTwoCellsAndTheInformationLines) {
  ScratchDir dir;
  write_files(dir.path(), {"ari.lg", "kame.lg", "tori.lg"});
  const std::string closing = "\x1b[>5l\x1b[m\x1b[>1l\x1b[24;1H";
  const std::string still = pc98_stream(dir.path(), "");
  const std::string jumped = pc98_stream(dir.path(), "k");
  ASSERT_GT(still.size(), closing.size());
  ASSERT_EQ(still.substr(still.size() - closing.size()), closing) << still;

  // Both runs draw the same up to the first key and end the same.
  const std::string before_key = still.substr(0, still.size() - closing.size());
  ASSERT_GT(jumped.size(), still.size());
  ASSERT_EQ(jumped.substr(0, before_key.size()), before_key);
  ASSERT_EQ(jumped.substr(jumped.size() - closing.size()), closing);
  const std::string jump = jumped.substr(before_key.size(), jumped.size() - still.size());

  // ARI plain, KAME highlighted, then only the location and comment lines.
  const std::string old_cell = "\x1b[6;3HARI     \r\n";
  const std::string new_cell = "\x1b[37;7m\x1b[6;14HKAME    \r\n\x1b[m";
  ASSERT_EQ(jump.substr(0, old_cell.size() + new_cell.size()), old_cell + new_cell) << jump;
  const std::string info = jump.substr(old_cell.size() + new_cell.size());
  for (int row : rows_moved_to(info)) EXPECT_TRUE(row == 3 || row == 4) << "a move to row " << row << ": " << info;
  EXPECT_NE(info.find("kame.lg"), std::string::npos) << info;
  EXPECT_EQ(jump.find("Page"), std::string::npos);

  // The arrow that makes the same move writes the same bytes.
  EXPECT_EQ(pc98_stream(dir.path(), "\x1b[C"), jumped);
}

}  // namespace
