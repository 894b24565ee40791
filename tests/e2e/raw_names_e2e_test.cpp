// A directory unpacked from a PC-98 archive, names in raw Shift-JIS bytes,
// in a terminal: the grid shows the Japanese names, f･2 with the raw
// directory's name typed in UTF-8 lists it, RETURN hands the name over in
// Shift-JIS; so does the raw name given on the command line, as a shell
// completes it; a start directory with a raw name keeps TEMP.$$$ there.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

namespace fs = std::filesystem;
using tmux_harness::PaneRun;
using tmux_harness::ScratchDir;
using tmux_harness::TmuxPane;

// かめ.lg, つる.lg, ｶｴﾙ.lg, 図形 and 図形/三角.lg in raw Shift-JIS.
const std::string RAW_KAME = "\x82\xa9\x82\xdf.lg";
const std::string RAW_TSURU = "\x82\xc2\x82\xe9.lg";
const std::string RAW_KAERU = "\xb6\xb4\xd9.lg";
const std::string RAW_ZUKEI = "\x90\x7d\x8c\x60";
const std::string RAW_SANKAKU = "\x8e\x4f\x8a\x70.lg";

bool contains(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Drive A is the root: A:\LOGO holds the raw names, a UTF-8 twin of かめ.lg
// and the catalogue in Shift-JIS.
class RawNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_harness::program_available("tmux")) GTEST_SKIP() << "tmux is not installed";
    fs::create_directories(logo() / RAW_ZUKEI);
    for (const std::string& name : {RAW_KAME, std::string("かめ.lg"), RAW_TSURU, RAW_KAERU}) {
      tmux_harness::write_bytes(logo() / name, "to x\r\nend\r\n");
    }
    tmux_harness::write_bytes(logo() / RAW_ZUKEI / RAW_SANKAKU, "to sankaku\r\nend\r\n");
    // 三角.LG  さんかくをかく
    tmux_harness::write_bytes(logo() / "TITLE.DAT",
                              "\x8e\x4f\x8a\x70.LG  \x82\xb3\x82\xf1\x82\xa9\x82\xad\x82\xf0\x82\xa9\x82\xad\r\n");
  }

  fs::path logo() const { return root_.path() / "LOGO"; }

  void start(TmuxPane& session, const fs::path& cwd, std::vector<std::string> args = {}) const {
    PaneRun run;
    run.cwd = cwd;
    run.args = std::move(args);
    run.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PIKOSEL_DRIVE_A=" + root_.path().string()};
    ASSERT_TRUE(session.start(run)) << session.capture();
  }

  ScratchDir root_;
};

TEST_F(RawNames, TypedJapaneseDirectoryIsListedAndItsFileHandedOverInShiftJis) {
  TmuxPane session;
  start(session, logo());
  ASSERT_TRUE(session.wait_for_text("かめ~1")) << session.capture();
  EXPECT_TRUE(contains(session.row(5), "かめ~1     かめ~2     つる       ｶｴﾙ")) << session.capture();

  session.send_keys({"F2"});
  ASSERT_TRUE(session.wait_for_text("ﾃﾞｨﾚｸﾄﾘ=")) << session.capture();
  session.send_text("図形");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text("A:\\logo\\図形\\三角.lg")) << session.capture();
  EXPECT_TRUE(contains(session.row(3), "さんかくをかく")) << session.capture();
  EXPECT_TRUE(contains(session.row(5), "三角")) << session.capture();

  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  const std::string picked = "A:\\LOGO\\" + RAW_ZUKEI + "\\\x8e\x4f\x8a\x70.LG";
  EXPECT_EQ(tmux_harness::read_bytes(logo() / "TEMP.$$$"), ";1\r\n;A:\\logo\\" + RAW_ZUKEI +
                                                               "\\\r\nto startup\r\n   load " + picked +
                                                               "\r\n   setfile " + picked + "\r\nend\r\n");
}

TEST_F(RawNames, RawDirectoryArgumentIsListed) {
  TmuxPane session;
  start(session, logo(), {RAW_ZUKEI});
  ASSERT_TRUE(session.wait_for_text("図形\\三角.lg")) << session.capture();
  EXPECT_TRUE(contains(session.row(0), "ピコタファイル選択（指定ディレクトリ）")) << session.capture();
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
}

TEST_F(RawNames, StartDirectoryWithARawNameKeepsTheHandOverFileThere) {
  TmuxPane session;
  start(session, logo() / RAW_ZUKEI);
  ASSERT_TRUE(session.wait_for_text("A:\\logo\\図形\\三角.lg")) << session.capture();
  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_for_exit(), 0) << session.capture();
  EXPECT_EQ(tmux_harness::read_bytes(logo() / RAW_ZUKEI / "TEMP.$$$"),
            ";0\r\n;\r\nto startup\r\n   load \x8e\x4f\x8a\x70.LG\r\n   setfile \x8e\x4f\x8a\x70.LG\r\nend\r\n");
  EXPECT_EQ(tmux_harness::read_bytes(logo() / RAW_ZUKEI / RAW_SANKAKU), "to sankaku\r\nend\r\n");
}

}  // namespace
