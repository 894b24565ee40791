// The host keyboard on a terminal: after each key the flush drops what came
// with it, but characters typed in the same read as a typed character (a
// paste) are kept aside, in order, for the jump to a name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/console_wiring.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keyboard_source.h"
#include "platform/process/terminal_mode.h"
#include "support/child_process.h"

namespace {

// Reads keys as the system does (a read, then a flush); for each, the
// character it typed and those kept with it ("k+a", "-" for none), then
// "<n>" once the n-th is done, and "[...]" with them all at the end.
int read_keys_on_the_terminal(int keys) {
  if (!console_open(ConsoleMode::pc98) || !terminal_raw_enter()) return 90;
  set_key_source(nullptr);
  std::string seen;
  for (int key = 1; key <= keys; ++key) {
    kbd_bios_read();
    kbd_dos_flush();
    TypedChar typed;
    seen += kbd_typed_char(&typed) ? typed.sjis : "-";
    while (kbd_next_typed_char(&typed)) seen += std::string("+") + typed.sjis;
    seen += " ";
    std::printf("<%d>", key);
    std::fflush(stdout);
  }
  terminal_raw_leave();
  std::printf("[%s]", seen.c_str());
  std::fflush(stdout);
  return 0;
}

TEST(TerminalKeyboardTest, CharactersOfOneReadAfterATypedOneAreKeptTheRestDropped) {
  struct Row {
    const char* name;
    const char* jump;                // PIKOSEL_JUMP, or null
    std::vector<std::string> reads;  // each arrives in one read
    const char* seen;
  };
  const Row rows[] = {
      {"a paste, up to the first key that types nothing", nullptr, {"kame\x1b[Acd", "z"}, "[k+a+m+e z ]"},
      {"a key that types nothing first: all dropped", nullptr, {"\x1b[Bxy", "z"}, "[- z ]"},
      {"kana and kanji of a paste",
       nullptr,
       {"\xe3\x81\x8b\xe3\x82\x81\xef\xbd\xb6", "z"},
       "[\x82\xa9+\x82\xdf+\xb6 z ]"},
      {"PIKOSEL_JUMP=0: none", "0", {"kame", "z"}, "[- - ]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int keys = static_cast<int>(row.reads.size());
    PtyChild child([&row, keys] {
      if (row.jump != nullptr) setenv("PIKOSEL_JUMP", row.jump, 1);
      return read_keys_on_the_terminal(keys);
    });
    ASSERT_TRUE(child.wait_for_raw_mode());
    for (int read = 0; read < keys; ++read) {
      child.type(row.reads[static_cast<size_t>(read)]);
      ASSERT_TRUE(child.wait_for_output("<" + std::to_string(read + 1) + ">")) << child.output();
    }
    EXPECT_EQ(child.wait_for_exit(), 0);
    EXPECT_NE(child.output().find(row.seen), std::string::npos) << child.output();
  }
}

}  // namespace
