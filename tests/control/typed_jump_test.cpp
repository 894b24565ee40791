// Names typed on the list, run through the key loop: where the highlight
// lands, what is picked, the beep of a name that is not there, the keys that
// start the typed text afresh, and PIKOSEL_JUMP=0.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "control/driver_fixture.h"
#include "control/main_driver.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

using driver_fixture::KEY_HOME;

// One key: a typed character (Shift-JIS) at ms, or a key that types none;
// or a text pasted at ms, its characters arriving together.
struct Press {
  // Shift-JIS text. When it is empty and the press is not a paste, push_presses sends key instead.
  std::string typed;
  uint32_t ms = 0;
  // A typed character goes out with this code too, so the key loop receives both a scan code and a
  // character for one press.
  uint8_t key = scan::other;
  bool pasted = false;
};

Press typed(const char* sjis, uint32_t ms) { return {sjis, ms, scan::other}; }
// The empty text marks this as a plain key; the time stays 0 because push_keys takes none.
Press key(uint8_t code) { return {"", 0, code}; }
Press pasted(const char* sjis, uint32_t ms) { return {sjis, ms, scan::other, true}; }

// Queues the presses in order for the scripted keyboard. The paste flag is tested first because a
// paste has text as well and would otherwise go out as one single typed character.
void push_presses(const std::vector<Press>& presses) {
  for (const Press& press : presses) {
    if (press.pasted) {
      // Split into one queue entry per character, all of one burst, which is how the scripted
      // keyboard's flush recognises a paste.
      test_platform::push_pasted(press.typed, press.ms);
    } else if (press.typed.empty()) {
      test_platform::push_keys({press.key});
    } else {
      test_platform::push_typed(press.typed, press.ms, press.key);
    }
  }
}

// Listed by name as KAME, KIJI, SARU, TORI, with the highlight on KAME at the start. A row that
// expects KAME.LG therefore also covers a highlight that never moved.
const std::vector<std::string> ANIMALS = {"tori.lg", "kame.lg", "kiji.lg", "saru.lg"};

struct TypedRun {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> files;
  const char* jump_variable;  // PIKOSEL_JUMP, or null for unset
  std::vector<Press> presses;
  // The picked path as the key loop leaves it: a bare upper-case name for a file of the start
  // directory.
  std::string picked;
  int bells;
};

// The two K rows differ only in what lies between the letters. K, K goes from KAME on to KIJI,
// while K, HOME, K or K, blank, K ends on KAME because the second K begins a new text.
const TypedRun RUNS[] = {
    {"typed letters pick the name",
     {},
     ANIMALS,
     nullptr,
     {typed("k", 0), typed("i", 100), key(scan::enter)},
     "KIJI.LG",
     0},
    {"the bound keys still move from where the jump led",
     {},
     ANIMALS,
     nullptr,
     {typed("T", 0), key(scan::left), key(scan::enter)},
     "SARU.LG",
     0},
    {"a key that is no jump starts the text afresh",
     {},
     ANIMALS,
     nullptr,
     {typed("K", 0), key(KEY_HOME), typed("K", 10), key(scan::enter)},
     "KAME.LG",
     0},
    {"a blank is no jump character and starts afresh too",
     {},
     ANIMALS,
     nullptr,
     {typed("K", 0), typed(" ", 5), typed("K", 10), key(scan::enter)},
     "KAME.LG",
     0},
    {"the same letter again goes to the next name",
     {},
     ANIMALS,
     nullptr,
     {typed("K", 0), typed("K", 10), key(scan::enter)},
     "KIJI.LG",
     0},
    {"a name that is not there beeps once and stays",
     {},
     ANIMALS,
     nullptr,
     {key(scan::right), typed("Q", 0), key(scan::enter)},
     "KIJI.LG",
     1},
    {"edit mode: the new-file entry is passed over",
     {"-e"},
     ANIMALS,
     nullptr,
     {typed("T", 0), typed("T", 10), key(scan::enter)},
     "TORI.LG",
     0},
    {"PIKOSEL_JUMP=0 drops typed letters", {}, ANIMALS, "0", {typed("S", 0), key(scan::enter)}, "KAME.LG", 0},
    {"PIKOSEL_JUMP=1 jumps", {}, ANIMALS, "1", {typed("S", 0), key(scan::enter)}, "SARU.LG", 0},
};

// banana100.lg and banana120.lg show as BANANA~1.LG and BANANA~2.LG.
const std::vector<std::string> BANANAS = {"banana100.lg", "banana120.lg", "kame.lg"};

// In "kqi" the k lands on KAME, q beeps and stays, and i beeps again because no name begins with
// "kqi"; were q dropped, "ki" would reach KIJI with one beep. In "banana12" the 1 is found only in
// the host names, since the aliases have ~ in that place, and the 2 decides for the second file.
const TypedRun PASTED_AND_HOST_NAMES[] = {
    {"a pasted text jumps as the text typed", {}, ANIMALS, nullptr, {pasted("ki", 0), key(scan::enter)}, "KIJI.LG", 0},
    {"typed letters reach the host name behind an alias",
     {},
     BANANAS,
     nullptr,
     {typed("b", 0), typed("a", 10), typed("n", 20), typed("a", 30), typed("n", 40), typed("a", 50), typed("1", 60),
      typed("2", 70), key(scan::enter)},
     "BANANA~2.LG",
     0},
    {"pasted, the same", {}, BANANAS, nullptr, {pasted("banana12", 0), key(scan::enter)}, "BANANA~2.LG", 0},
    {"host names fold case as DOS names do",
     {},
     BANANAS,
     nullptr,
     {pasted("BANANA12", 0), key(scan::enter)},
     "BANANA~2.LG",
     0},
    {"a blank in a paste starts the text afresh",
     {},
     ANIMALS,
     nullptr,
     {pasted("sa k", 0), key(scan::enter)},
     "KAME.LG",
     0},
    {"a pasted letter that no name has beeps and stays in the text",
     {},
     ANIMALS,
     nullptr,
     {pasted("kqi", 0), key(scan::enter)},
     "KAME.LG",
     2},
    {"PIKOSEL_JUMP=0 drops a paste whole", {}, ANIMALS, "0", {pasted("sa", 0), key(scan::enter)}, "KAME.LG", 0},
};

class TypedJump : public driver_fixture::DriverTest {
 protected:
  // The environment belongs to the whole process, so the variable is removed here even when an
  // assertion ended the test early.
  void TearDown() override {
    unsetenv("PIKOSEL_JUMP");
    DriverTest::TearDown();
  }

  // Runs one row from a fresh start to its pick. A failed ASSERT returns from this helper only, so
  // the calling loop goes on with the next row.
  void pick_with(const TypedRun& row) {
    fresh_start();
    // Set or removed for every row before start_up, so that no row inherits the value of the one
    // before.
    if (row.jump_variable != nullptr) {
      setenv("PIKOSEL_JUMP", row.jump_variable, 1);
    } else {
      unsetenv("PIKOSEL_JUMP");
    }
    add_files(row.files);
    start(row.args);
    push_presses(row.presses);
    DriverVars vars;

    start_up(argc(), argv(), &vars);
    // An exhausted script reads as ESC, so a pick can only come from a key the row itself queued.
    ASSERT_EQ(run_key_loop(&vars), RunEnd::pick);

    EXPECT_EQ(std::string(vars.picked_path), row.picked);
    EXPECT_EQ(test_platform::screen().bell_count(), row.bells);
    // Nothing may be left over: a remaining entry would mean that the run ended before the row's
    // last key.
    EXPECT_EQ(test_platform::pending_input(), 0u);
  }
};

TEST_F(TypedJump, PastedTextAndTheHostNamesOfAliasesJumpAsTypedLetters) {
  for (const TypedRun& row : PASTED_AND_HOST_NAMES) {
    SCOPED_TRACE(row.name);
    pick_with(row);
  }
}

TEST_F(TypedJump, TypedNamesMoveTheHighlight) {
  for (const TypedRun& row : RUNS) {
    SCOPED_TRACE(row.name);
    pick_with(row);
  }
}

// 130 numbered files, then KAME: entry 130, slot 4 of page 3.
TEST_F(TypedJump, AJumpToAnotherPageDrawsThatPage) {
  // A page holds 63 entries, so entry 130 is 2 * 63 + 4: page index 2, slot 4. Cells are 11
  // columns apart from column 2, which puts slot 4 at column 2 + 4 * 11 = 46 of row 5.
  std::vector<std::string> files = driver_fixture::numbered_files(130);
  files.emplace_back("kame.lg");
  add_files(files);
  start({});
  push_presses({typed("K", 0), key(scan::esc)});
  DriverVars vars;

  start_up(argc(), argv(), &vars);
  ASSERT_EQ(run_key_loop(&vars), RunEnd::leave_unwritten);

  const ScreenModel& screen = test_platform::screen();
  EXPECT_EQ(vars.current_index, 130);
  EXPECT_EQ(g_state.page_index, 2);
  EXPECT_EQ(vars.page_last_slot, 4);
  EXPECT_EQ(g_state.cursor_col, 46);
  EXPECT_EQ(g_state.cursor_row, 5);
  EXPECT_EQ(screen.text_utf8(70, 1, 8), "Page 3/3");
  // The first cell was highlighted before the jump; the new page must show it plain.
  EXPECT_FALSE(screen.cell(2, 5).reverse);
  EXPECT_EQ(screen.text_utf8(46, 5, 8), "KAME    ");
  EXPECT_TRUE(screen.cell(46, 5).reverse);
  // The cells past the list's end are blank again.
  EXPECT_EQ(screen.text_utf8(57, 5, 8), "        ");
  EXPECT_EQ(screen.text_utf8(2, 2, 15), "A:\\logo\\kame.lg");
}

// Within a page a jump draws what → draws for the same move, byte for byte:
// the old cell plainly, the new one highlighted and the information lines.
TEST_F(TypedJump, AJumpWithinThePageDrawsWhatACursorMoveDraws) {
  // KAME is entry 1, directly after the first, so one cursor step and the letter K make the same
  // move.
  const std::vector<std::string> files = {"ari.lg", "kame.lg", "tori.lg"};
  std::string streams[2];
  const std::vector<Press> moves[2] = {{key(scan::right)}, {typed("K", 0)}};
  for (int run = 0; run < 2; ++run) {
    fresh_start();
    add_files(files);
    start({});
    push_presses(moves[run]);
    DriverVars vars;
    start_up(argc(), argv(), &vars);
    // Drops what start_up drew, so that only the output of the key loop is compared.
    test_platform::clear_bytes();
    // No ESC is queued: the empty script supplies it after the one move.
    ASSERT_EQ(run_key_loop(&vars), RunEnd::leave_unwritten);
    EXPECT_EQ(vars.current_index, 1);
    streams[run] = test_platform::bytes();
  }
  EXPECT_EQ(streams[1], streams[0]);
  // Equal streams alone would also pass if both moves redrew the whole page, so the page number
  // and the clear-screen sequence must be absent.
  EXPECT_EQ(streams[1].find("Page"), std::string::npos);
  EXPECT_EQ(streams[1].find("\x1b[2J"), std::string::npos);
}

}  // namespace
