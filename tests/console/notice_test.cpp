// Message screens: the order of clear, frame and beep that each kind asks
// for, the yellow lines at their places with or without a line feed, and
// the wait for one key.
#include "console/notice.h"

#include <gtest/gtest.h>

#include <string>

#include "common/state.h"
#include "console/line_pieces.h"
#include "platform/codeset/sjis.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

// Shows notices on a test console and checks the bytes written, the cells and the keys left over.
// The order of the steps is read from the bytes, because the finished screen no longer tells when
// the beep came or what was cleared first. Keys are queued before show_notice is called, since it
// waits for one.
constexpr int YELLOW_CODE = 33;

class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_global_state();
    test_platform::use_test_console();
    test_platform::reset_keyboard();
  }
};

// The steps in the order their bytes were written: B (beep), C (clear),
// F (frame), T (row 0 blanked), Y (yellow).
std::string steps_of(const std::string& bytes) {
  struct Step {
    char name;
    std::string marker;
  };
  // The markers are the bytes that begin or make up a step. A cursor move to row 0 alone is not
  // enough for T: the 79 blanks must follow directly.
  const Step steps[] = {{'B', "\x07"},
                        {'C', "\x1b[2J"},
                        {'F', FRAME_TOP_LEFT},
                        {'T', "\x1b[1;1H" + std::string(79, ' ')},
                        {'Y', "\x1b[33m"}};
  std::string order;
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (const Step& step : steps) {
      // Only the first appearance of a step is noted, so the yellow of a second line adds no
      // second Y. The result therefore gives the order of first appearances, not how often a step
      // ran.
      if (bytes.compare(at, step.marker.size(), step.marker) == 0 && order.find(step.name) == std::string::npos) {
        order += step.name;
      }
    }
  }
  return order;
}

TEST_F(NoticeTest, ClearFrameAndBeepComeInTheOrderOfTheNotice) {
  struct Row {
    const char* name;
    bool clears_screen;
    NoticeBeep beep;
    bool blanks_title_row;
    const char* steps;
  };
  // When the screen is not cleared no C may appear. The beep moves through the places before the
  // clear, after it and after the frame, and yellow comes last in each row.
  const Row rows[] = {
      {"no beep", true, NoticeBeep::none, false, "CFY"},
      {"beep first", true, NoticeBeep::first, false, "BCFY"},
      {"beep after the clear", true, NoticeBeep::after_clear, false, "CBFY"},
      {"beep after the frame", true, NoticeBeep::after_frame, false, "CFBY"},
      {"over a cleared screen, beep first", false, NoticeBeep::first, false, "BFY"},
      {"over a cleared screen, beep after the frame", false, NoticeBeep::after_frame, false, "FBY"},
      {"row 0 blanked before the yellow lines", true, NoticeBeep::none, true, "CFTY"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_platform::use_test_console();
    // One key per row, because each call of show_notice uses up one.
    test_platform::push_keys({scan::f1});
    const NoticeLine lines[] = {any_key_line(2, LineEnd::none)};
    show_notice({.clears_screen = row.clears_screen,
                 .beep = row.beep,
                 .blanks_title_row = row.blanks_title_row,
                 .lines = lines});
    EXPECT_EQ(steps_of(test_platform::bytes()), row.steps);
  }
}

TEST_F(NoticeTest, LinesStandInYellowAtTheirPlacesAndEndAsTheyAsk) {
  // Two keys are queued although one is needed; the second shows whether the wait takes more than
  // its share.
  test_platform::push_keys({scan::f1, scan::enter});
  // Column, row, text and line ending. The first two lines differ in their ending, so both ways of
  // writing are covered.
  const NoticeLine lines[] = {
      {13, 0, SJ("【見出し】"), LineEnd::none},
      {21, 1, SJ("理由の行"), LineEnd::line_feed},
      any_key_line(3, LineEnd::line_feed),
  };
  show_notice({.clears_screen = true, .beep = NoticeBeep::none, .blanks_title_row = false, .lines = lines});

  const ScreenModel& screen = test_platform::screen();
  EXPECT_EQ(screen.text_utf8(13, 0, 10), "【見出し】");
  EXPECT_EQ(screen.text_utf8(21, 1, 8), "理由の行");
  // The line is 28 columns wide, 24 for its double-width characters and signs apart from the final
  // ＞ and the blanks, so from column 26 it ends at 53 and stands centred in the 80.
  EXPECT_EQ(screen.text_utf8(26, 3, 28), "＜ 何かキーを押して下さい ＞");
  EXPECT_EQ(screen.cell(13, 0).color, YELLOW_CODE);
  EXPECT_EQ(screen.cell(26, 3).color, YELLOW_CODE);
  const std::string& bytes = test_platform::bytes();
  EXPECT_EQ(bytes.find(std::string(SJ("【見出し】")) + "\n"), std::string::npos) << "written without a line feed";
  EXPECT_NE(bytes.find(std::string(SJ("理由の行")) + "\n"), std::string::npos) << "written with puts";
  EXPECT_NE(bytes.find(std::string(SJ("＜ 何かキーを押して下さい ＞")) + "\n"), std::string::npos);
  // One key ends the wait; the next stays for whoever reads after.
  EXPECT_EQ(test_platform::pending_input(), 1u);
}

}  // namespace
