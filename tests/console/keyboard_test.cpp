// Keyboard and function keys: one key per read with the type-ahead thrown
// away, the save, blank and restore of the key definitions, and the beep.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "common/state.h"
#include "console/keyboard.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keyboard_source.h"
#include "platform/testing.h"

namespace {

// Keys that are all waiting in the buffer already, as with auto-repeat
// while a page was drawn: a flush throws them away.
class TypeAhead final : public KeySource {
 public:
  std::deque<uint8_t> waiting;

  uint8_t read_key() override {
    if (waiting.empty()) return scan::esc;
    uint8_t key = waiting.front();
    waiting.pop_front();
    return key;
  }
  void flush() override { waiting.clear(); }
  bool input_ended() const override { return waiting.empty(); }
  size_t read_line(char* buf, size_t) override {
    buf[0] = '\0';
    return 0;
  }
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_global_state();
    test_platform::use_test_console();
    test_platform::reset_keyboard();
  }
  void TearDown() override { set_key_source(nullptr); }
};

TEST_F(KeyboardTest, EachReadDeliversTheOldestKeyAndDropsTheOthers) {
  TypeAhead keys;
  set_key_source(&keys);
  keys.waiting = {scan::right, scan::right, scan::right, scan::down};
  EXPECT_EQ(read_scan_code(), scan::right);
  EXPECT_TRUE(keys.waiting.empty());

  keys.waiting = {scan::f1};
  EXPECT_EQ(read_scan_code(), scan::f1);
  keys.waiting = {scan::other, scan::enter};
  EXPECT_EQ(read_scan_code(), scan::other);
  EXPECT_TRUE(keys.waiting.empty());

  keys.waiting = {scan::up, scan::enter};
  flush_keyboard();
  EXPECT_TRUE(keys.waiting.empty());
}

// Offsets of the first byte of every slot: 20 slots of 16 bytes, then 11 of 6.
std::set<size_t> slot_starts() {
  std::set<size_t> starts;
  for (size_t slot = 0; slot < 20; ++slot) starts.insert(16 * slot);
  for (size_t slot = 0; slot < 11; ++slot) starts.insert(320 + 6 * slot);
  return starts;
}

TEST_F(KeyboardTest, DefinitionsAreSavedBlankedAndRestored) {
  // Definitions other than the defaults, with no zero byte anywhere, so that
  // every blanked byte shows.
  std::array<uint8_t, FN_KEY_BLOCK_SIZE> installed{};
  for (size_t i = 0; i < installed.size(); ++i) installed[i] = static_cast<uint8_t>(0x21 + i % 90);
  function_key_service(FN_KEYS_WRITE, installed.data());
  std::array<uint8_t, FN_KEY_BLOCK_SIZE> read_back{};
  function_key_service(FN_KEYS_READ, read_back.data());
  ASSERT_EQ(read_back, installed);
  int writes_before = test_platform::function_key_writes();

  save_and_clear_function_keys();
  EXPECT_EQ(std::memcmp(g_state.saved_fn_keys, installed.data(), FN_KEY_BLOCK_SIZE), 0);
  EXPECT_EQ(test_platform::function_key_writes(), writes_before + 1);
  const uint8_t* blanked = test_platform::function_key_block();
  const std::set<size_t> starts = slot_starts();
  ASSERT_EQ(starts.size(), 31u);
  for (size_t i = 0; i < FN_KEY_BLOCK_SIZE; ++i) {
    EXPECT_EQ(blanked[i], starts.count(i) != 0 ? 0 : installed[i]) << "offset " << i;
  }

  restore_function_keys();
  EXPECT_EQ(test_platform::function_key_writes(), writes_before + 2);
  EXPECT_EQ(std::memcmp(test_platform::function_key_block(), installed.data(), FN_KEY_BLOCK_SIZE), 0);
}

TEST_F(KeyboardTest, BeepIsOneBelByte) {
  beep();
  EXPECT_EQ(test_platform::bytes(), "\x07");
  EXPECT_EQ(test_platform::screen().bell_count(), 1);
}

}  // namespace
