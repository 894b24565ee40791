// What the side pane makes of a file's first bytes: text in UTF-8 or
// Shift-JIS, or the word that it is empty or no text.
#include "platform/pane_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A row that is not text, empty input included, expects no code set name and no lines.
TEST(FilePreview, TextIsDetectedAndSplitIntoLines) {
  struct Row {
    const char* name;
    std::string bytes;
    // False means the bytes stop at a limit, so a character cut at the end is dropped and does not
    // count against the code set: "cd\xe3\x81" gives "cd", still ASCII.
    bool whole;
    PreviewKind kind;
    std::string codeset;
    // UTF-8 whatever the input: Shift-JIS 82 a9 comes out as か. A final line end adds no empty
    // line.
    std::vector<std::string> lines;
  };
  // Some literals are split because a hex escape takes in the hex digits after it: "\x07end" would
  // begin with the single byte 7e. The NUL row passes its length, 3 + 1 + 2 = 6, or the string
  // would end at the NUL.
  const std::vector<Row> rows = {
      {"empty", "", true, PreviewKind::empty, "", {}},
      {"ASCII with CR LF", "to sq\r\nfd 10\r\nend\r\n", true, PreviewKind::text, "ASCII", {"to sq", "fd 10", "end"}},
      {"UTF-8 with a byte-order mark",
       "\xef\xbb\xbf"
       "かめ\nend",
       true,
       PreviewKind::text,
       "UTF-8",
       {"かめ", "end"}},
      {"Shift-JIS",
       "\x82\xa9\x82\xdf\r\n\x83\x5c\x83\x74\x83\x67",
       true,
       PreviewKind::text,
       "Shift-JIS",
       {"かめ", "ソフト"}},
      {"UTF-8 cut inside a character at the limit", "ab\ncd\xe3\x81", false, PreviewKind::text, "ASCII", {"ab", "cd"}},
      {"Shift-JIS cut after a lead byte", "\x82\xa9\x82", false, PreviewKind::text, "Shift-JIS", {"か"}},
      {"Shift-JIS cut after a trail byte that could lead",
       "\x82\xa9\x82\x82",
       false,
       PreviewKind::text,
       "Shift-JIS",
       {"かｂ"}},
      {"escape sequences are text",
       "\x1b[2J\x1b]2;x\x07"
       "end",
       true,
       PreviewKind::text,
       "ASCII",
       {"\x1b[2J\x1b]2;x\x07"
        "end"}},
      {"a NUL byte", std::string("ELF\0\x01\x02", 6), true, PreviewKind::not_text, "", {}},
      {"many odd control bytes",
       "\x01\x02\x03\x04\x05\x06"
       "abcdefgh",
       true,
       PreviewKind::not_text,
       "",
       {}},
      {"neither UTF-8 nor Shift-JIS", "\xff\xfe\xfd\xfc\xff\xfe\xfd\xfc", true, PreviewKind::not_text, "", {}},
      {"UTF-8 with one stray byte",
       std::string(100, 'a') + "\xff" + "é",
       true,
       PreviewKind::text,
       "UTF-8",
       {std::string(100, 'a') + "\xff" + "é"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FilePreview preview = preview_file(row.bytes, row.whole);
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(preview.kind, row.kind);
    EXPECT_EQ(std::string(preview.codeset), row.codeset);
    EXPECT_EQ(preview.lines, row.lines);
  }
}

}  // namespace
