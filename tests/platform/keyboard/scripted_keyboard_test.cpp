// The scripted keyboard that the other suites drive the system with, and
// the function-key service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

// Each test starts with an empty input queue, a fresh test console and the function-key block as
// it is at start, so no keys, echo or definitions carry over from the test before.
class ScriptedKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform::use_test_console();
    test_platform::reset_keyboard();
  }
};

TEST_F(ScriptedKeyboardTest, KeysAndLinesComeInOrderAndFlushKeepsThem) {
  test_platform::push_keys({scan::right, scan::f2});
  test_platform::push_line("a:\\logo");
  test_platform::push_keys({scan::enter});
  // A line counts as one pending item however long it is: two keys, one line and one key make 4.
  EXPECT_EQ(test_platform::pending_input(), 4u);
  EXPECT_FALSE(kbd_input_ended());

  EXPECT_EQ(kbd_bios_read(), scan::right);
  // Keys from push_keys stand apart from one another, so a flush after the first leaves F2
  // waiting.
  kbd_dos_flush();
  EXPECT_EQ(kbd_bios_read(), scan::f2);
  char line[128];
  // The count is in bytes without the terminator: a, colon, backslash and the four letters of logo
  // make 7.
  EXPECT_EQ(kbd_read_line(line, sizeof line), 7u);
  EXPECT_STREQ(line, "a:\\logo");
  EXPECT_EQ(kbd_bios_read(), scan::enter);
  EXPECT_EQ(test_platform::pending_input(), 0u);
  EXPECT_TRUE(kbd_input_ended());
}

TEST_F(ScriptedKeyboardTest, FlushDropsTheRestOfABurstOnly) {
  test_platform::push_burst({scan::down, scan::down, scan::down});
  test_platform::push_keys({scan::up});
  test_platform::push_burst({scan::f1, scan::f2});
  EXPECT_EQ(kbd_bios_read(), scan::down);
  // Drops the two downs left of the burst that is being read; the single up and the later burst
  // stay queued.
  kbd_dos_flush();
  EXPECT_EQ(kbd_bios_read(), scan::up);
  kbd_dos_flush();
  EXPECT_EQ(kbd_bios_read(), scan::f1);
  EXPECT_EQ(kbd_bios_read(), scan::f2);  // no flush between: the burst is read on
  kbd_dos_flush();
  EXPECT_TRUE(kbd_input_ended());
}

TEST_F(ScriptedKeyboardTest, EmptyQueueIsEndOfInput) {
  EXPECT_TRUE(kbd_input_ended());
  // An empty queue answers with Esc instead of waiting, so a script that runs out cannot hang a
  // loop that Esc ends.
  EXPECT_EQ(kbd_bios_read(), scan::esc);
  char line[8] = "junk";
  EXPECT_EQ(kbd_read_line(line, sizeof line), 0u);
  EXPECT_STREQ(line, "");
}

TEST_F(ScriptedKeyboardTest, TypedLineIsEchoedAndCutAtTheLimit) {
  struct Row {
    const char* name;
    std::string typed;
    size_t size;
    std::string kept;
  };
  // One byte of the size goes to the terminator. With size 4, a and a two-byte character fill the
  // 3 bytes left, while ab and the same character would need 4, so the whole character is dropped
  // rather than its lead byte kept.
  const std::vector<Row> rows = {
      {"fits", "abc", 8, "abc"},
      {"cut at size - 1", "abcdefgh", 4, "abc"},
      {"double-byte character kept whole", "a\x83\x41", 4, "a\x83\x41"},
      {"double-byte character not split", "ab\x83\x41", 4, "ab"},
      {"empty line", "", 8, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh console for each row, so that the bytes compared below are this row's echo alone.
    test_platform::use_test_console();
    test_platform::push_line(row.typed);
    char buf[16];
    // With no zero byte in the buffer beforehand, the comparison holds only if the read writes its
    // own terminator.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kbd_read_line(buf, row.size), row.kept.size());
    EXPECT_EQ(std::string(buf), row.kept);
    // Characters cut from the line are not echoed either, and no line end is written.
    EXPECT_EQ(test_platform::bytes(), row.kept);
  }
}

TEST_F(ScriptedKeyboardTest, ReadingTheWrongKindOfInputConsumesItAsEndOfInput) {
  test_platform::push_line("abc");
  test_platform::push_keys({scan::f1});
  // The key read takes the whole waiting line and gives Esc; the line read then takes F1 and gives
  // an empty line.
  EXPECT_EQ(kbd_bios_read(), scan::esc);
  char buf[8];
  EXPECT_EQ(kbd_read_line(buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(test_platform::pending_input(), 0u);
}

TEST_F(ScriptedKeyboardTest, FunctionKeyBlockStartsWithDefinitionsAndCopiesWhole) {
  const uint8_t* held = test_platform::function_key_block();
  // Every key has a definition at start, so blanking shows in every slot.
  for (size_t offset = 0; offset < 320; offset += 16) EXPECT_NE(held[offset], 0) << "slot at " << offset;
  // The block has two slot widths: 20 slots of 16 bytes up to offset 320, then slots of 6 bytes.
  for (size_t offset = 320; offset < FN_KEY_BLOCK_SIZE; offset += 6) EXPECT_NE(held[offset], 0) << "slot at " << offset;

  uint8_t original[FN_KEY_BLOCK_SIZE];
  EXPECT_EQ(kbd_function_key_service(FN_KEYS_READ, original), 0);
  EXPECT_EQ(std::memcmp(original, held, FN_KEY_BLOCK_SIZE), 0);
  EXPECT_EQ(test_platform::function_key_writes(), 0);

  uint8_t changed[FN_KEY_BLOCK_SIZE];
  for (size_t i = 0; i < FN_KEY_BLOCK_SIZE; ++i) changed[i] = static_cast<uint8_t>(i * 7);
  kbd_function_key_service(FN_KEYS_WRITE, changed);
  changed[0] = 0xAA;  // the service keeps its own copy
  uint8_t read_back[FN_KEY_BLOCK_SIZE];
  kbd_function_key_service(FN_KEYS_READ, read_back);
  // Byte 0 was 0 * 7 when it was written; 0xAA here would mean that the service had kept the
  // caller's pointer.
  EXPECT_EQ(read_back[0], 0);
  EXPECT_EQ(std::memcmp(read_back + 1, changed + 1, FN_KEY_BLOCK_SIZE - 1), 0);
  EXPECT_EQ(test_platform::function_key_writes(), 1);

  test_platform::reset_keyboard();
  // A reset brings back the starting definitions and sets the count of writes to 0.
  EXPECT_EQ(std::memcmp(test_platform::function_key_block(), original, FN_KEY_BLOCK_SIZE), 0);
  EXPECT_EQ(test_platform::function_key_writes(), 0);
}

}  // namespace
