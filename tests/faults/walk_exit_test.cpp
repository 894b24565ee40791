// The real program ending right after a drive search whose workers still
// read ahead: directories past DOS's 63-byte path limit, Shift-JIS names
// below them. The workers are joined before the exit handlers tear down
// the code tables they read; under AddressSanitizer a worker that outlived
// them showed as a use after free or a crash in most runs.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fault_child.h"
#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using fault_child::ChildEnd;
using fault_child::ChildRun;
using fault_child::F3;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;

TEST(WalkExit, EndRightAfterADeepSearchIsClean) {
  ScratchDir scratch;
  const fs::path drive = scratch.path() / "drive";
  for (int branch = 0; branch < 40; ++branch) {
    fs::path dir = drive / ("BRANCH" + std::to_string(10 + branch));
    // Ten levels of eight bytes: the deepest lie past 63 bytes of DOS path.
    for (int level = 0; level < 10; ++level) {
      dir /= "LEVEL" + std::to_string(100 + level);
      fs::create_directories(dir);
      write_bytes(dir / "here.lg", "fd 1\r\n");
    }
    const fs::path japanese = dir / "表示ソフト" / "漢字の箱";
    fs::create_directories(japanese);
    for (int i = 0; i < 20; ++i) write_bytes(japanese / ("図形" + std::to_string(i) + ".lg"), "fd 2\r\n");
  }
  ChildRun run;
  run.cwd = drive;
  run.env = {"PIKOSEL_CONSOLE=pc98", "LC_ALL=C", "PIKOSEL_DRIVE_A=" + drive.string()};
  // F3, the drive A, then ESC at once.
  run.input = std::string(F3) + "A\r\x1b";
  for (int attempt = 0; attempt < 6; ++attempt) {
    SCOPED_TRACE("run " + std::to_string(attempt + 1));
    const ChildEnd end = fault_child::run_child(run);
    ASSERT_EQ(end.status, 0) << fault_child::screen_text(fault_child::screen_of(end.out));
  }
}

}  // namespace
