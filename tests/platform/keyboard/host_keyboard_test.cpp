// The host keyboard on standard input that is no terminal: a pipe or a file
// is a script of keys, decoded like a terminal's, ending in end of input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keyboard_source.h"
#include "platform/testing.h"
#include "support/child_process.h"

namespace {

// The keys read until the end of input, as "1C 3D ... | ended", each read
// followed by a flush as the system's key reads do.
std::string read_keys_until_end() {
  set_key_source(nullptr);
  std::string seen;
  for (int reads = 0; reads < 20; ++reads) {
    bool ended_before = kbd_input_ended();
    uint8_t code = kbd_bios_read();
    kbd_dos_flush();
    if (ended_before) {
      seen += code == scan::esc ? "| ended" : "| key after the end";
      return seen;
    }
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", code);
    seen += text;
  }
  return seen + "| no end";
}

TEST(HostKeyboardTest, ScriptOnStandardInputIsReadKeyByKeyToItsEnd) {
  struct Row {
    const char* name;
    std::string input;
    std::string seen;
  };
  const std::vector<Row> rows = {
      {"empty input", "", "00 | ended"},
      {"keys of several terminals", "\x1b[B\x1bOP\x1b[[B\x1b[6~", "3D 62 63 36 00 | ended"},
      {"letters and Enter with LF and CR LF", "ab\ncd\r\n", "1D 2D 1C 2B 1F 1C 00 | ended"},
      {"ESC before a sequence", "\x1b\x1b[A", "00 3A 00 | ended"},
      {"Ctrl-L never reaches the program", "\x0c\x1b[C", "3C 00 | ended"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run_with_stdin(row.input, read_keys_until_end), row.seen);
  }
}

TEST(HostKeyboardTest, LinesAreReadFromStandardInputWithTheEndAsEmptyAnswer) {
  auto read_lines = [] {
    set_key_source(nullptr);
    test_platform::use_test_console();
    std::string seen;
    char line[8];
    for (int i = 0; i < 3; ++i) {
      size_t length = kbd_read_line(line, sizeof line);
      seen += "[" + std::string(line, length) + "]";
    }
    seen += kbd_input_ended() ? " ended" : " not ended";
    // The echo went through the console.
    seen += " echo " + test_platform::screen().text_utf8(0, 0, 16);
    return seen;
  };
  EXPECT_EQ(run_with_stdin("a:\\logo\nabcdefghij\n", read_lines), "[a:\\logo][abcdefg][] ended echo a:\\logoabcdefg  ");
  // A line that the end of input cuts short is the empty answer.
  EXPECT_EQ(run_with_stdin("\xe3\x81\x82\x7f"
                           "b\r\nno end",
                           read_lines),
            "[b][][] ended echo bno end         ");
}

// Each key read with the character it typed, as "24:6B" (scan code and the
// Shift-JIS bytes), or "3A:-" for a key that types none.
std::string read_typed_keys() {
  set_key_source(nullptr);
  std::string seen;
  uint32_t last_ms = 0;
  while (!kbd_input_ended()) {
    uint8_t code = kbd_bios_read();
    kbd_dos_flush();
    char text[8];
    std::snprintf(text, sizeof text, "%02X:", code);
    seen += text;
    TypedChar typed;
    if (!kbd_typed_char(&typed)) {
      seen += "- ";
      continue;
    }
    for (const char* byte = typed.sjis; *byte != 0; ++byte) {
      std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(*byte));
      seen += text;
    }
    seen += typed.time_ms >= last_ms ? " " : "(time went back) ";
    last_ms = typed.time_ms;
  }
  return seen;
}

TEST(HostKeyboardTest, KeysCarryTheCharacterTheyTypeInShiftJis) {
  // k, ｶ, か, Ctrl-K, Up, a character Shift-JIS has not, Alt-k, then the end.
  const std::string input = "k\xef\xbd\xb6\xe3\x81\x8b\x0b\x1b[A\xf0\x9f\x98\x80\x1bk";
  const std::string seen = "24:6B 7F:B6 7F:82A9 24:- 3A:- 7F:- 7F:- 00:- ";
  EXPECT_EQ(run_with_stdin(input, read_typed_keys), seen);
  auto without_jump = [] {
    setenv("PIKOSEL_JUMP", "0", 1);
    return read_typed_keys();
  };
  EXPECT_EQ(run_with_stdin(input, without_jump), "24:- 7F:- 7F:- 24:- 3A:- 7F:- 7F:- 00:- ");
}

}  // namespace
