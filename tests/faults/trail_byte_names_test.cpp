// Names whose double-byte characters end in the byte 0x5C (表, ソ, 能: the
// trail byte is a backslash) in directory and file names, through a whole
// run of the real program: the grid, the location line, the comment from
// the catalogue and the hand-over file all name each file alike.
#include <filesystem>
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
using fault_child::F3;
using tmux_harness::read_bytes;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;

const char RIGHT[] = "\x1b[C";

std::string sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(utf8_to_sjis(utf8, &out)) << utf8;
  return out;
}

TEST(TrailByteNames, GridLocationCatalogueAndHandOverAgree) {
  ScratchDir dir;
  const fs::path start = dir.path() / "a";
  const fs::path drive = dir.path() / "b";
  fs::create_directories(start);
  fs::create_directories(drive / "表");
  fs::create_directories(drive / "能" / "表能");
  write_bytes(drive / "表" / "H.LG", "fd 1\r\n");
  write_bytes(drive / "能" / "ソ.LG", "fd 2\r\n");
  write_bytes(drive / "能" / "表能" / "能ソ.LG", "fd 3\r\n");
  write_bytes(start / "TITLE.DAT", sjis("H.LG 表の中\r\nソ.LG 能の中\r\n能ソ.LG 表能の中\r\n"));

  struct Row {
    const char* name;
    std::string moves;  // from the first entry
    const char* cell;   // the highlighted cell's text (grid, row 5)
    int cell_col;
    const char* location;  // row 2 from column 2
    const char* comment;   // row 3
    const char* picked;    // the path in TEMP.$$$
  };
  const Row rows[] = {
      {"表\\H.LG", "", "H", 2, "B:\\表\\h.lg", "表の中", "B:\\表\\H.LG"},
      {"能\\ソ.LG", RIGHT, "ソ", 13, "B:\\能\\ソ.lg", "能の中", "B:\\能\\ソ.LG"},
      {"能\\表能\\能ソ.LG", std::string(RIGHT) + RIGHT, "能ソ", 24, "B:\\能\\表能\\能ソ.lg", "表能の中",
       "B:\\能\\表能\\能ソ.LG"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildRun run;
    run.cwd = start;
    run.env = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C.UTF-8", "PIKOSEL_DRIVE_A=" + start.string(),
               "PIKOSEL_DRIVE_B=" + drive.string()};
    run.input = std::string(F3) + "b\r" + row.moves + "\r";
    const ChildEnd end = fault_child::run_child(run);
    ASSERT_EQ(end.status, 0) << end.out;
    const ScreenModel screen = fault_child::screen_of(end.out);
    const std::string shown = fault_child::screen_text(screen);
    EXPECT_EQ(screen.text_utf8(row.cell_col, 5, 10).substr(0, std::string(row.cell).size()), row.cell) << shown;
    EXPECT_EQ(screen.text_utf8(2, 2, 40).substr(0, std::string(row.location).size()), row.location) << shown;
    EXPECT_NE(screen.row_utf8(3).find(row.comment), std::string::npos) << shown;
    const std::string record = read_bytes(start / "TEMP.$$$");
    EXPECT_NE(record.find(sjis(std::string("   load ") + row.picked + "\r\n")), std::string::npos) << record;
  }
}

}  // namespace
