// The new-file prompt: the answers it completes, the ones it refuses with
// their message and beep, and the cancel.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "common/text.h"
#include "control/new_file.h"
#include "platform/codeset/sjis.h"
#include "platform/console/screen_model.h"
#include "platform/testing.h"

namespace {

constexpr const char WRONG_EXTENSION[] = "＜拡張子はlgを使用して下さい＞";
constexpr const char TOO_LONG[] = "＜ファイル名が長過ぎます＞";
// Takes 48 columns, 19 full-width characters and 10 narrow ones. Drawn from column 2, it puts the
// answer at column 50.
constexpr const char PROMPT[] = "新規ファイル名を入力して下さい。(中止はﾘﾀｰﾝ) => ";
// Sent each time an answer is asked for, so it marks the reads in the byte log.
constexpr const char SHOW_CURSOR[] = "\x1b[>5l";

std::string sjis(const char* utf8) {
  std::string out;
  EXPECT_TRUE(utf8_to_sjis(utf8, &out)) << utf8;
  return out;
}

// The screen as it stood when answer number n (from 1) was asked for: the
// output up to the n-th time the cursor was shown for typing.
ScreenModel screen_at_read(int n) {
  const std::string& log = test_platform::bytes();
  size_t end = 0;
  for (int i = 0; i < n; ++i) {
    end = log.find(SHOW_CURSOR, end);
    if (end == std::string::npos) {
      ADD_FAILURE() << "answer " << n << " was never asked for";
      return ScreenModel();
    }
    // sizeof counts the closing null, hence the 1. Stepping past the sequence lets the search find
    // the next one and keeps this one in the replay, which leaves the cursor visible.
    end += sizeof SHOW_CURSOR - 1;
  }
  ScreenModel screen;
  screen.feed(std::string_view(log).substr(0, end));
  return screen;
}

struct PromptCase {
  const char* name;
  std::vector<std::string> lines;  // typed answers, Shift-JIS; then end of input
  std::string result;
  const char* refusal;  // the message of the first answer, or null when it is taken
  int refusals;         // answers refused, each with a beep
};

// 79 bytes: 3 for the drive and root, eight parts of 9, and 4 for the last.
const std::string LONG_LIST_DIR =
    "A:\\d2345678\\d2345678\\d2345678\\d2345678\\d2345678\\d2345678\\d2345678\\d2345678\\abc\\";
// 41 bytes. With 79 before it and .lg after it, a name of 4 bytes makes 127.
const std::string DIR_PART = "sub45678/sub45678/sub45678/sub45678/sub4/";

class NewFilePrompt : public ::testing::Test {
 protected:
  // Order matters: the state is reset before list_dir is set, and reset_keyboard empties the
  // queue, so the lines are pushed last.
  void start(const std::vector<std::string>& lines, const std::string& list_dir) {
    reset_global_state();
    copy_text(g_state.list_dir, list_dir.c_str());
    test_platform::use_test_console();
    test_platform::reset_keyboard();
    for (const std::string& line : lines) test_platform::push_line(line);
  }

  std::string ask() {
    char result[LINE_SIZE];
    // A cancel has to empty the buffer; if it left it alone, this text would come back.
    copy_text(result, "stale");
    ask_new_file_name(result);
    return result;
  }
};

TEST_F(NewFilePrompt, CompletesOrRefusesEachAnswer) {
  // Rows with a refusal but no further answer run into the end of input, which cancels and gives
  // the empty result. Length comes before the extension: x.verylongext has both faults and gets
  // TOO_LONG. The limit is on the file part: 8 bytes without .lg, 11 with it. アソABCDE is 9 bytes,
  // or 12 with .lg; were the 5C in ソ taken for a separator, just the 5 bytes ABCDE would count and
  // the name would be accepted.
  const PromptCase cases[] = {
      {"plain name", {"memo"}, "A:\\logo\\memo.lg", nullptr, 0},
      {"closing dot", {"memo."}, "A:\\logo\\memo.lg", nullptr, 0},
      {"extension lowered, name kept", {"MEMO.LG"}, "A:\\logo\\MEMO.lg", nullptr, 0},
      {"wrong extension", {"memo.txt"}, "", WRONG_EXTENSION, 1},
      {"eight bytes", {"abcdefgh"}, "A:\\logo\\abcdefgh.lg", nullptr, 0},
      {"eleven bytes with the extension", {"abcdefgh.lg"}, "A:\\logo\\abcdefgh.lg", nullptr, 0},
      {"nine bytes", {"abcdefghi"}, "", TOO_LONG, 1},
      {"both faults", {"x.verylongext"}, "", TOO_LONG, 1},
      {"slash in a directory part", {"sub/memo"}, "A:\\logo\\sub\\memo.lg", nullptr, 0},
      {"long directory part, short file part",
       {"verylongdirectory\\memo"},
       "A:\\logo\\verylongdirectory\\memo.lg",
       nullptr,
       0},
      {"first dot of the whole answer", {"sub.d\\memo"}, "", WRONG_EXTENSION, 1},
      {"drive in the answer", {"b:memo"}, "A:\\logo\\b:memo.lg", nullptr, 0},
      {"rooted answer", {"\\tmp\\memo"}, "A:\\logo\\\\tmp\\memo.lg", nullptr, 0},
      {"full-width blanks around", {sjis("　memo　")}, "A:\\logo\\memo.lg", nullptr, 0},
      {"tab and blanks around", {"\t memo  "}, "A:\\logo\\memo.lg", nullptr, 0},
      {"extension alone", {".lg"}, "A:\\logo\\.lg", nullptr, 0},
      {"Shift-JIS name", {sjis("メモ")}, "A:\\logo\\" + sjis("メモ") + ".lg", nullptr, 0},
      // ソ is 83 5C: its trail byte is no directory separator.
      {"trail byte 5C, short", {sjis("ソフト")}, "A:\\logo\\" + sjis("ソフト") + ".lg", nullptr, 0},
      {"trail byte 5C, twelve bytes", {sjis("アソABCDE")}, "", TOO_LONG, 1},
      {"typed past 127 bytes", {std::string(300, 'a')}, "", TOO_LONG, 1},
      {"refused, then taken", {"memo.txt", "memo"}, "A:\\logo\\memo.lg", WRONG_EXTENSION, 1},
      {"refused twice, then taken", {"abcdefghi", "a.b", "ok"}, "A:\\logo\\ok.lg", TOO_LONG, 2},
      {"empty answer", {""}, "", nullptr, 0},
      {"blanks only", {sjis(" 　\t ")}, "", nullptr, 0},
      {"end of input", {}, "", nullptr, 0},
      {"refused, then cancelled", {"memo.txt", ""}, "", WRONG_EXTENSION, 1},
  };
  for (const PromptCase& row : cases) {
    SCOPED_TRACE(row.name);
    start(row.lines, "A:\\logo\\");

    EXPECT_EQ(ask(), row.result);

    const ScreenModel& screen = test_platform::screen();
    EXPECT_EQ(screen.bell_count(), row.refusals);
    EXPECT_EQ(test_platform::pending_input(), 0u);
    // Every pass clears the message area before it looks at the answer.
    EXPECT_EQ(screen.text_utf8(46, 3, 33), std::string(33, ' '));
    EXPECT_EQ(screen.text_utf8(2, 23, 48), PROMPT);
    EXPECT_FALSE(screen.cursor_visible());
    // White again, although a refusal is written in colour 33.
    EXPECT_EQ(screen.color(), 37);

    if (row.refusal != nullptr) {
      // The final screen no longer has the message, so the output is replayed up to the second
      // question, where just the first refusal has beeped.
      ScreenModel second = screen_at_read(2);
      std::string message = row.refusal;
      // In columns: 13 full-width characters take 26, and 14 with the two letters lg take 30.
      int width = message == TOO_LONG ? 26 : 30;
      EXPECT_EQ(second.text_utf8(46, 3, width), message);
      EXPECT_EQ(second.cell(46, 3).color, 33);
      EXPECT_EQ(second.bell_count(), 1);
      EXPECT_EQ(second.text_utf8(2, 23, 48), PROMPT);
      // The refused answer was echoed here and must be gone before the next is typed.
      EXPECT_EQ(second.text_utf8(50, 23, 29), std::string(29, ' '));
    }
  }
}

TEST_F(NewFilePrompt, AsksWithTheCursorShownAfterThePrompt) {
  start({"memo"}, "A:\\logo\\");
  ask();

  // Screen positions count from 0 and those in the byte stream from 1, so row 23, column 2 is 24;3
  // below.
  ScreenModel first = screen_at_read(1);
  EXPECT_EQ(first.text_utf8(2, 23, 48), PROMPT);
  EXPECT_EQ(first.cell(2, 23).color, 37);
  EXPECT_EQ(first.cursor_col(), 50);
  EXPECT_EQ(first.cursor_row(), 23);
  EXPECT_TRUE(first.cursor_visible());
  // The prompt's bytes on the wire, exactly.
  EXPECT_NE(test_platform::bytes().find("\x1b[24;3H" + sjis(PROMPT) + SHOW_CURSOR), std::string::npos);
}

TEST_F(NewFilePrompt, RefusesAPathThatDoesNotFitTheResult) {
  ASSERT_EQ(LONG_LIST_DIR.size(), 79u);
  struct LengthCase {
    const char* name;
    std::string answer;
    std::string result;
  };
  const LengthCase cases[] = {
      {"exactly 127 bytes", DIR_PART + "abcd", LONG_LIST_DIR + "sub45678\\sub45678\\sub45678\\sub45678\\sub4\\abcd.lg"},
      {"128 bytes", DIR_PART + "abcde", ""},
  };
  for (const LengthCase& row : cases) {
    SCOPED_TRACE(row.name);
    start({row.answer}, LONG_LIST_DIR);

    std::string result = ask();

    EXPECT_EQ(result, row.result);
    EXPECT_LE(result.size(), 127u);
    // An empty result stands for a refusal here; the single answer is used up, so the second
    // question meets the end of input.
    if (row.result.empty()) {
      EXPECT_EQ(screen_at_read(2).text_utf8(46, 3, 26), TOO_LONG);
      EXPECT_EQ(test_platform::screen().bell_count(), 1);
    }
  }
}

}  // namespace
