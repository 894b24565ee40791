// Outside values in messages: every byte that is no printable character of
// the terminal's code set shows as an escape, in every code set.
#include "platform/codeset/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sequence is kept or escaped as a whole: when it is refused, each of its bytes gets its own
// four-character escape, and reading goes on after them.
TEST(VisibleText, ControlsAndBadSequencesAreEscapedInEveryCodeSet) {
  struct Row {
    const char* name;
    // ANSI_X3.4-1968 is the name glibc gives the C locale's code set, plain ASCII.
    const char* codeset;
    std::string bytes;
    std::string shown;
  };
  // C2 9B is well-formed UTF-8 but means U+009B, a control, so both bytes are escaped, while C2 A0
  // is kept. In EUC-JP C2 could lead a pair, but 9B is no trail byte. Literals break after \x9b
  // since the 2 that follows would be read as part of the hex escape.
  const Row rows[] = {
      {"C: plain ASCII", "ANSI_X3.4-1968", "/tmp/a b~", "/tmp/a b~"},
      {"C: ESC", "ANSI_X3.4-1968", "a\x1b[2J", "a\\x1b[2J"},
      {"C: BEL and DEL", "ANSI_X3.4-1968", "\x07x\x7f", "\\x07x\\x7f"},
      {"C: CSI 0x9B", "ANSI_X3.4-1968",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"C: UTF-8 C1", "ANSI_X3.4-1968",
       "\xc2\x9b"
       "1;1H",
       "\\xc2\\x9b1;1H"},
      {"C: any byte past ASCII", "ANSI_X3.4-1968", "\xe8\xa1\xa8", "\\xe8\\xa1\\xa8"},
      {"UTF-8: ESC", "UTF-8", "\x1b]0;x\x07", "\\x1b]0;x\\x07"},
      {"UTF-8: CSI 0x9B alone", "UTF-8",
       "/tmp/a\x9b"
       "2J",
       "/tmp/a\\x9b2J"},
      {"UTF-8: C1 as a character", "UTF-8",
       "\xc2\x9b"
       "2J\xc2\x85",
       "\\xc2\\x9b2J\\xc2\\x85"},
      {"UTF-8: printable characters stay", "UTF-8", "\xe8\xa1\xa8/\xc3\xa9\xc2\xa0", "\xe8\xa1\xa8/\xc3\xa9\xc2\xa0"},
      {"UTF-8: cut sequence", "UTF-8", "a\xe8\xa1", "a\\xe8\\xa1"},
      {"UTF-8: over-long slash", "UTF-8", "\xc0\xaf", "\\xc0\\xaf"},
      {"UTF-8: surrogate", "UTF-8", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"UTF-8: past U+10FFFF", "UTF-8", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"UTF-8: stray trail byte", "UTF-8", "\x80x", "\\x80x"},
      {"EUC-JP: kanji and kana stay", "EUC-JP", "\xc9\xbd\x8e\xb1\x8f\xb0\xa1", "\xc9\xbd\x8e\xb1\x8f\xb0\xa1"},
      {"EUC-JP: ESC and BEL", "EUC-JP", "\x1b[H\x07", "\\x1b[H\\x07"},
      {"EUC-JP: CSI 0x9B", "EUC-JP",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"EUC-JP: UTF-8 C1", "EUC-JP", "\xc2\x9b", "\\xc2\\x9b"},
      {"EUC-JP: single shift before a C1 byte", "EUC-JP", "\x8e\x9b", "\\x8e\\x9b"},
      {"EUC-JP: lead byte at the end", "EUC-JP", "a\xc9", "a\\xc9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The code set is passed as an argument, so the rows need no locale of their own.
    EXPECT_EQ(visible_text_in(row.bytes, row.codeset), row.shown);
  }
}

}  // namespace
