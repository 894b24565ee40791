// Line input: keys as the terminal sends them, through the decoder into the
// editor, with the echo shown on a screen model.
#include "platform/keyboard/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/screen_model.h"
#include "platform/keyboard/key_decoder.h"

namespace {

struct EditResult {
  std::string text;
  bool finished = false;
  ScreenModel screen;
};

// Types bytes into an editor whose echo starts at (col, row) of a screen
// that shows "#" in every cell, so that what the echo wipes is visible.
EditResult type(const std::string& bytes, size_t limit = 127, int col = 19, int row = 24) {
  EditResult result;
  for (int r = 0; r < ScreenModel::ROWS - 1; ++r) result.screen.feed(std::string(ScreenModel::COLS, '#') + "\r\n");
  result.screen.feed(std::string(ScreenModel::COLS - 1, '#'));
  result.screen.feed("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
  KeyDecoder decoder(25);
  std::vector<DecodedKey> keys;
  decoder.feed(bytes, &keys);
  decoder.elapse(25, &keys);
  LineEditor editor(limit, col, row);
  for (const DecodedKey& key : keys) {
    std::string echo;
    bool done = editor.apply(key, &echo);
    result.screen.feed(echo);
    if (done) {
      result.finished = true;
      break;
    }
  }
  result.text = editor.text();
  return result;
}

TEST(LineEditorTest, TypingEditingAndTheLimit) {
  struct Row {
    const char* name;
    std::string bytes;
    size_t limit;
    std::string text;   // Shift-JIS kept
    std::string shown;  // row 24 from column 19, 8 columns, UTF-8
    int cursor_col;
  };
  const std::vector<Row> rows = {
      {"ASCII", "abc", 127, "abc", "abc#####", 22},
      {"UTF-8 becomes Shift-JIS", "a\xe3\x81\x82", 127, "a\x82\xa0", "aあ#####", 22},
      {"half-width kana", "\xef\xbd\xb1", 127, "\xb1", "ｱ#######", 20},
      {"Backspace takes a double-byte character whole", "a\xe3\x81\x82\x7f", 127, "a", "a  #####", 20},
      {"Backspace with BS", "ab\x08", 127, "a", "a #####", 20},
      {"Backspace on the empty line",
       "\x7f\x7f"
       "a",
       127, "a", "a#######", 20},
      {"Ctrl-U takes the line", "ab\xe3\x81\x82\x15", 127, "", "    ####", 19},
      {"typing after Ctrl-U", "abc\x15z", 127, "z", "z  #####", 20},
      {"bytes past the limit are dropped", "abcd", 3, "abc", "abc#####", 22},
      {"a double-byte character that does not fit",
       "ab\xe3\x81\x82"
       "c",
       3, "abc", "abc#####", 22},
      {"a character Shift-JIS cannot hold",
       "a\xf0\x9f\x98\x80"
       "b",
       127, "ab", "ab######", 21},
      {"function and cursor keys type nothing",
       "a\x1bOP\x1b[A"
       "b",
       127, "ab", "ab######", 21},
      {"Tab is a blank", "A\tE", 127, "A E", "A E#####", 22},
      {"Tab past the limit is dropped", "AB\t", 2, "AB", "AB######", 21},
      {"Esc gives the empty answer", "abc\x1b", 127, "", "   #####", 19},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EditResult result = type(row.bytes, row.limit);
    EXPECT_EQ(result.text, row.text);
    EXPECT_EQ(result.screen.text_utf8(19, 24, 8).substr(0, row.shown.size()), row.shown);
    EXPECT_EQ(result.screen.cursor_col(), row.cursor_col);
    EXPECT_EQ(result.screen.cursor_row(), 24);
  }
}

TEST(LineEditorTest, EnterEndsTheLineAndStaysOutOfIt) {
  EditResult result = type("ab\rcd");
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.text, "ab");
  EXPECT_EQ(result.screen.text_utf8(19, 24, 4), "ab##");
  EXPECT_FALSE(type("ab").finished);
}

TEST(LineEditorTest, ErasingFollowsTheEchoAcrossTheWrap) {
  // From column 78 of row 23: あ fills 78-79, い wraps to row 24.
  EditResult typed = type("\xe3\x81\x82\xe3\x81\x84", 127, 78, 23);
  EXPECT_EQ(typed.screen.text_utf8(78, 23, 2), "あ");
  EXPECT_EQ(typed.screen.text_utf8(0, 24, 3), "い#");
  EditResult erased = type(
      "\xe3\x81\x82\xe3\x81\x84\x7f\x7f"
      "x",
      127, 78, 23);
  EXPECT_EQ(erased.text, "x");
  EXPECT_EQ(erased.screen.text_utf8(78, 23, 2), "x ");
  EXPECT_EQ(erased.screen.text_utf8(0, 24, 3), "  #");
}

TEST(LineEditorTest, ErasingFollowsTheScreenWhenTheEchoScrollsIt) {
  // Row 24 full from column 76: the fifth character scrolls the screen up.
  EditResult result = type("abcde\x7f\x7f", 127, 76, 24);
  EXPECT_EQ(result.text, "abc");
  EXPECT_EQ(result.screen.text_utf8(76, 23, 4), "abc ");
  EXPECT_EQ(result.screen.text_utf8(0, 24, 2), "  ");
  EXPECT_EQ(result.screen.cursor_col(), 79);
  EXPECT_EQ(result.screen.cursor_row(), 23);
}

// The pc98 stream: where the echo stands is not known, so a character is
// taken back as DOS's buffered input echoes it, BS, blank, BS for each of
// its columns; a PC-98 screen reading the stream shows exactly the answer.
TEST(LineEditorTest, StreamEchoTakesCharactersBackColumnByColumn) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string text;   // the answer (Shift-JIS)
    std::string shown;  // the prompt's row from column 0, UTF-8
    int cursor_col;
  };
  const std::vector<Row> rows = {
      {"Backspace", "memx\x7fo", "memo", "D=memo     ", 6},
      {"Backspace over a double-byte character",
       "a\xe3\x81\x82\x7f"
       "b",
       "ab", "D=ab       ", 4},
      {"Ctrl-U", "ab\xe3\x81\x82\x15z", "z", "D=z        ", 3},
      {"Esc wipes the echo", "abc\x1b", "", "D=         ", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScreenModel screen;
    screen.feed("D=");
    KeyDecoder decoder(25);
    std::vector<DecodedKey> keys;
    decoder.feed(row.bytes, &keys);
    decoder.elapse(25, &keys);
    LineEditor editor(127, LineEditor::UNKNOWN, LineEditor::UNKNOWN);
    for (const DecodedKey& key : keys) {
      std::string echo;
      const bool done = editor.apply(key, &echo);
      EXPECT_EQ(echo.find('\x1b'), std::string::npos) << "no cursor address in the stream";
      screen.feed(echo);
      if (done) break;
    }
    EXPECT_EQ(editor.text(), row.text);
    EXPECT_EQ(screen.text_utf8(0, 0, 11), row.shown);
    EXPECT_EQ(screen.cursor_col(), row.cursor_col);
  }
}

}  // namespace
