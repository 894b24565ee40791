/*
 * Compares captured terminal text with a fixed table of the sample list, and drives a list of
 * seventy files key by key through a Driver. The table is written once in UTF-8; a conversion
 * passed to the cell check turns each entry into what the locale or code set shows before its
 * column is measured. The readiness check must succeed before a capture is compared, since a
 * half-drawn screen fails the cell checks. The key journey needs the directory that make_two_pages
 * fills, and each of its steps starts from the highlight the step before left.
 */
#include "terminals/sample_screen.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace terminals {

namespace fs = std::filesystem;

namespace {

// Rows and columns count from 0, and col is a display column, not a byte offset: a kanji takes
// three bytes but two columns.
struct Placed {
  int row;
  int col;
  std::string text;  // UTF-8, as a UTF-8 locale shows it
};

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Blanks inside a text are checked too. The key bar labels adjoin: the first is 18 columns wide,
// so the next starts at column 18. Grid columns are 11 apart, from 2 to 68.
std::vector<Placed> sample_list_cells() {
  std::vector<Placed> cells = {
      {0, 71, "【読込】"},
      {1, 70, "Page 1/1"},
      {2, 2, "A:\\circle.lg"},
      {3, 2, "円をかきます（36角形で近似）"},
      {4, 0, "┏" + repeat("━", 76) + "┓  "},
      {22, 0, "┗" + repeat("━", 76) + "┛  "},
      {5, 2, "CIRCLE"},
      {5, 13, "FLOWER"},
      {5, 24, "HELLO"},
      {5, 35, "HOUSE"},
      {5, 46, "POLY"},
      {5, 57, "SPIRAL"},
      {5, 68, "SQUARE"},
      {7, 2, "STAR"},
      {7, 13, "TREE"},
      {7, 24, "TRIANGLE"},
      {7, 35, "花火"},
      {7, 46, "九九"},
      {7, 57, "雪"},
      // Each label with the blanks around it.
      {23, 0, " f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ "},
      {23, 18, " f･2 ﾃﾞｨﾚｸﾄﾘ   "},
      {23, 33, " f･3 ドライブ  "},
      {23, 48, " f･4 次ページ  "},
      {23, 63, " f･5 前ページ   "},
  };
  // The sides lie between the corner rows 4 and 22. The right piece starts with a blank at 76, so
  // its bar stands at 77, under the corner that follows 1 + 76 columns.
  for (int row = 5; row <= 21; ++row) {
    cells.push_back({row, 0, "┃ "});
    cells.push_back({row, 76, " ┃  "});
  }
  return cells;
}

}  // namespace

std::string stand_in(const std::string& text) {
  struct Piece {
    const char* utf8;
    char ascii;
  };
  static const Piece FRAME[] = {{"┏", '+'}, {"┓", '+'}, {"┗", '+'}, {"┛", '+'}, {"━", '-'}, {"┃", '|'}};
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length of a UTF-8 character, so the text must be valid UTF-8 and at
    // must stay on a character's first byte.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string character = text.substr(at, length);
    at += length;
    if (length == 1) {
      out += character;
      continue;
    }
    char replaced = 0;
    for (const Piece& piece : FRAME) {
      if (character == piece.utf8) replaced = piece.ascii;
    }
    if (replaced != 0) {
      out += replaced;
    } else {
      out.append(static_cast<size_t>(tmux_harness::text_columns(character)), '?');
    }
  }
  return out;
}

std::vector<std::string> screen_rows(const std::string& screen) {
  std::vector<std::string> rows;
  // The <= also yields the empty row after a final newline, and one empty row for an empty screen.
  for (size_t begin = 0; begin <= screen.size();) {
    size_t end = screen.find('\n', begin);
    if (end == std::string::npos) end = screen.size();
    rows.push_back(screen.substr(begin, end - begin));
    begin = end + 1;
  }
  // Pads or cuts to 25 rows, so that indexes 0 to 24 are valid even when a capture comes back
  // short or empty.
  rows.resize(25);
  return rows;
}

bool sample_list_ready(const std::string& screen, bool japanese) {
  // The highlight and its comment are drawn last.
  const std::string comment = japanese ? "円をかきます" : stand_in("円をかきます");
  return screen.find(comment) != std::string::npos && screen.find("Page 1/1") != std::string::npos;
}

std::string japanese_code_set_frame(const std::string& text) {
  struct Piece {
    const char* from;
    const char* to;
  };
  static const Piece FRAME[] = {{"┏", "+"}, {"┓", "+"}, {"┗", "+"}, {"┛", "+"}, {"━━", "━ "}, {"┃", "|"}};
  std::string out;
  // Bytes that match no piece are copied singly. This cannot split a match, as a UTF-8 lead byte
  // never occurs inside another character. The 76 bars of an edge become 38 pairs of bar and
  // blank, still 76 columns; a lone bar would stay as it is.
  for (size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const Piece& piece : FRAME) {
      const std::string from = piece.from;
      if (text.compare(at, from.size(), from) == 0) {
        out += piece.to;
        at += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

namespace {

// Mismatches do not stop the loop, so one run reports each misplaced cell; the whole screen is
// printed once at the end.
void expect_cells(const std::string& screen, const std::function<std::string(const std::string&)>& shown) {
  const std::vector<std::string> rows = screen_rows(screen);
  bool all_placed = true;
  for (const Placed& cell : sample_list_cells()) {
    const std::string expected = shown(cell.text);
    // The width comes from the converted text, because a conversion decides what is on the screen.
    const std::string found =
        tmux_harness::columns_text(rows[cell.row], cell.col, tmux_harness::text_columns(expected));
    EXPECT_EQ(found, expected) << "row " << cell.row << " column " << cell.col;
    all_placed = all_placed && found == expected;
  }
  EXPECT_TRUE(all_placed) << "the screen:\n" << screen;
}

}  // namespace

void expect_sample_list(const std::string& screen, bool japanese) {
  expect_cells(screen, [japanese](const std::string& text) { return japanese ? text : stand_in(text); });
}

void expect_sample_list_in_japanese_code_set(const std::string& screen) {
  expect_cells(screen, japanese_code_set_frame);
}

const char HAND_OVER[] = "TEMP.$$$";
// The record make_two_pages writes has a startup procedure after these two lines, so a file left
// untouched does not compare equal.
const char HAND_OVER_AFTER_ESC[] = ";0\r\n;\r\n";

void make_two_pages(const fs::path& dir) {
  // Two digits keep name order equal to number order, f00 to f69, which the journey's expected
  // names rely on.
  for (int i = 0; i < 70; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.lg", i);
    tmux_harness::write_bytes(dir / name, "to f\r\nend\r\n");
  }
  // ESC rewrites an existing record, with the record alone.
  tmux_harness::write_bytes(dir / HAND_OVER, ";0\r\n;\r\nto startup\r\n   load F05.LG\r\n   setfile F05.LG\r\nend\r\n");
}

void run_key_journey(const Driver& terminal, bool japanese) {
  const auto shown = [japanese](const std::string& text) { return japanese ? text : stand_in(text); };
  // The inner lambda copies text, since it outlives the call that made it.
  const auto showing = [](const std::string& text) {
    return [text](const std::string& screen) { return screen.find(text) != std::string::npos; };
  };
  ASSERT_TRUE(terminal.wait_for(showing("A:\\f00.lg"))) << terminal.capture();
  ASSERT_TRUE(terminal.wait_for(showing("Page 1/2"))) << terminal.capture();

  // The prompts' answer lines, and the key bar that comes back after a cancel.
  const std::string drive_prompt = "(A-A)";
  const std::string directory_prompt = shown("ﾃﾞｨﾚｸﾄﾘ=");
  const std::string key_bar = shown(" f･3 ドライブ ");
  struct Press {
    Key key;
    const char* name;
    std::string then_shown;
    std::string then_gone;  // "" = no condition
  };
  // The order matters. From f01, Down goes seven files on to f08, Left back to f07 and Up to f00;
  // PageDown then lands on f63, the first file of page 2.
  const Press presses[] = {
      {Key::page_down, "PageDown", "Page 2/2", ""},
      {Key::page_up, "PageUp", "Page 1/2", ""},
      {Key::f4, "F4", "Page 2/2", ""},
      {Key::f5, "F5", "Page 1/2", ""},
      {Key::right, "Right", "A:\\f01.lg", ""},
      {Key::down, "Down", "A:\\f08.lg", ""},
      {Key::left, "Left", "A:\\f07.lg", ""},
      {Key::up, "Up", "A:\\f00.lg", ""},
      {Key::page_down, "PageDown", "A:\\f63.lg", ""},
      {Key::f1, "F1", "A:\\f00.lg", "Page 2/2"},
      {Key::f2, "F2", directory_prompt, key_bar},
      {Key::enter, "Enter (cancels the directory prompt)", key_bar, directory_prompt},
      {Key::f3, "F3", drive_prompt, key_bar},
      {Key::enter, "Enter (cancels the drive prompt)", key_bar, drive_prompt},
  };
  // A failed step ends the journey, as the later ones would start from the wrong highlight or
  // prompt.
  for (const Press& press : presses) {
    SCOPED_TRACE(press.name);
    terminal.press(press.key);
    ASSERT_TRUE(terminal.wait_for([&](const std::string& screen) {
      return screen.find(press.then_shown) != std::string::npos &&
             (press.then_gone.empty() || screen.find(press.then_gone) == std::string::npos);
    })) << terminal.capture();
  }

  // Each prompt's answer line begins at its column of row 24.
  struct Prompt {
    Key key;
    int col;
    std::string text;
    std::string waited;
  };
  // The directory prompt is awaited without its last blank; only the column check compares that
  // blank.
  const Prompt prompts[] = {{Key::f3, 9, drive_prompt, drive_prompt},
                            {Key::f2, 10, shown("ﾃﾞｨﾚｸﾄﾘ= "), directory_prompt}};
  for (const Prompt& prompt : prompts) {
    terminal.press(prompt.key);
    ASSERT_TRUE(terminal.wait_for(showing(prompt.waited))) << terminal.capture();
    const std::string screen = terminal.capture();
    EXPECT_EQ(tmux_harness::columns_text(screen_rows(screen)[terminal.last_row], prompt.col,
                                         tmux_harness::text_columns(prompt.text)),
              prompt.text)
        << screen;
    terminal.press(Key::enter);
    ASSERT_TRUE(terminal.wait_for(showing(key_bar))) << terminal.capture();
  }
  // ESC comes last because it ends the program; the caller checks the exit status and the record.
  terminal.press(Key::esc);
}

}  // namespace terminals
