// The decoder from host terminal bytes to PC-98 keys.
#include "platform/keyboard/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"

namespace {

// Shifted and Ctrl function keys are written as an offset from these two codes, the key's number
// less one: shift+F5 is 0x82 + 4 = 0x86 and ctrl+F2 is 0x92 + 1 = 0x93.
constexpr uint8_t SHIFT_F1 = 0x82;
constexpr uint8_t CTRL_F1 = 0x92;
constexpr uint8_t INS = 0x38;
constexpr uint8_t DEL = 0x39;
constexpr uint8_t HOME_CLR = 0x3E;
constexpr uint8_t BS = 0x0E;
constexpr uint8_t VF2 = 0x53;  // where the host F12 lands
constexpr uint8_t KEY_1 = 0x01;
constexpr uint8_t KEY_0 = 0x0A;
constexpr uint8_t KEY_BACKSLASH = 0x0D;
constexpr uint8_t KEY_Q = 0x10;
constexpr uint8_t KEY_U = 0x16;  // Ctrl-U erases the line
constexpr uint8_t KEY_LEFT_BRACKET = 0x1B;
constexpr uint8_t KEY_A = 0x1D;
constexpr uint8_t KEY_L = 0x25;  // Ctrl-L redraws
constexpr uint8_t KEY_C = 0x2B;
constexpr uint8_t KEY_B = 0x2D;
constexpr uint8_t KEY_SPACE = 0x34;
// The result for bytes that form no character. The empty text sets it apart from a well-formed
// character without a key of its own, such as a kana, which also has scan::other but carries its
// UTF-8 bytes.
const DecodedKey UNKNOWN = {scan::other, InputAction::key, ""};

// Keeps order and count but drops action and text, so a test that compares through this catches a
// surplus or missing key, yet not a wrong action or text.
std::vector<uint8_t> scans_of(const std::vector<DecodedKey>& keys) {
  std::vector<uint8_t> scans;
  for (const DecodedKey& key : keys) scans.push_back(key.scan);
  return scans;
}

// Feeds the bytes at once, then lets the escape delay run out.
std::vector<uint8_t> decode(const std::string& bytes) {
  KeyDecoder decoder(25);
  std::vector<DecodedKey> keys;
  decoder.feed(bytes, &keys);
  // The time passed equals the delay, just enough to settle a trailing ESC or an unfinished
  // sequence. Both calls add to the same vector, so keys settled late follow those found at once.
  decoder.elapse(25, &keys);
  return scans_of(keys);
}

struct SequenceRow {
  // Only the label in a failure's trace; the decoder is never told which terminal sent the bytes,
  // so all forms must be understood side by side.
  const char* terminal;
  std::string bytes;
  uint8_t scan;
};

// In the xterm forms the number after the semicolon is the modifier: 2 for shift, 3 for alt, 5 for
// ctrl. Cursor and page keys give the same scan code with or without it, while function keys move
// to the shifted or Ctrl codes. Page Down is expected as roll_up and Page Up as roll_down, which
// is intended and not a swap.
TEST(KeyDecoderTest, SequencesOfTheCommonTerminalsGiveTheirKeys) {
  const std::vector<SequenceRow> rows = {
      {"xterm up", "\x1b[A", scan::up},
      {"xterm down", "\x1b[B", scan::down},
      {"xterm right", "\x1b[C", scan::right},
      {"xterm left", "\x1b[D", scan::left},
      {"application cursor up", "\x1bOA", scan::up},
      {"application cursor down", "\x1bOB", scan::down},
      {"application cursor right", "\x1bOC", scan::right},
      {"application cursor left", "\x1bOD", scan::left},
      {"xterm shift+up", "\x1b[1;2A", scan::up},
      {"xterm ctrl+left", "\x1b[1;5D", scan::left},
      {"rxvt shift+right", "\x1b[c", scan::right},
      {"rxvt ctrl+down", "\x1bOb", scan::down},
      {"VT220 page down", "\x1b[6~", scan::roll_up},
      {"VT220 page up", "\x1b[5~", scan::roll_down},
      {"xterm ctrl+page down", "\x1b[6;5~", scan::roll_up},
      {"rxvt shift+page up", "\x1b[5$", scan::roll_down},
      {"xterm F1", "\x1bOP", scan::f1},
      {"xterm F2", "\x1bOQ", scan::f2},
      {"xterm F3", "\x1bOR", scan::f3},
      {"xterm F4", "\x1bOS", scan::f4},
      {"xterm F5", "\x1b[15~", scan::f5},
      {"VT220/rxvt F1", "\x1b[11~", scan::f1},
      {"VT220/rxvt F4", "\x1b[14~", scan::f4},
      {"Linux console F1", "\x1b[[A", scan::f1},
      {"Linux console F3", "\x1b[[C", scan::f3},
      {"Linux console F5", "\x1b[[E", scan::f5},
      {"xterm shift+F1", "\x1b[1;2P", SHIFT_F1},
      {"xterm shift+F5", "\x1b[15;2~", SHIFT_F1 + 4},
      {"old xterm shift+F1", "\x1bO2P", SHIFT_F1},
      {"xterm ctrl+F2", "\x1b[1;5Q", CTRL_F1 + 1},
      {"rxvt ctrl+F1", "\x1b[11^", CTRL_F1},
      {"rxvt shift+F3 (F13)", "\x1b[25~", SHIFT_F1 + 2},
      {"alt+F1 is no key of the table", "\x1b[1;3P", scan::other},
      {"xterm home", "\x1b[H", HOME_CLR},
      {"VT220 home", "\x1b[1~", HOME_CLR},
      {"rxvt home", "\x1b[7~", HOME_CLR},
      {"insert", "\x1b[2~", INS},
      {"delete", "\x1b[3~", DEL},
      {"keypad enter", "\x1bOM", scan::enter},
      {"CSI u escape", "\x1b[27u", scan::esc},
      {"CSI u enter", "\x1b[13u", scan::enter},
      {"F12", "\x1b[24~", VF2},
      {"unknown CSI", "\x1b[99~", scan::other},
      {"focus report", "\x1b[I", scan::other},
      {"alt+x", "\x1bx", scan::other},
  };
  for (const SequenceRow& row : rows) {
    SCOPED_TRACE(row.terminal);
    // The expected list holds one key, so a sequence that is recognised but leaks its tail as
    // typed characters fails too.
    EXPECT_EQ(decode(row.bytes), std::vector<uint8_t>{row.scan});
  }
}

// Compares whole keys, since here the action and text matter as much as the scan code: "Q" must
// give the Q key and keep its capital in the text, and Backspace must carry erase_char with no
// text.
TEST(KeyDecoderTest, PlainBytesGiveTheirKeysAndActions) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<DecodedKey> keys;
  };
  // Some literals are split because a \x escape takes in every hex digit after it: "\x81a" would
  // be one escape, not a byte and a letter. NUL is built with a count, since a string made from
  // the literal "\0" would be empty. For malformed UTF-8 the number of keys shows where the cut
  // falls: E3 81 before "a" is a valid start and makes one unknown key, but in E0 80 AF the 80 may
  // not follow E0, so each of the three bytes makes its own.
  const std::vector<Row> rows = {
      {"CR", "\r", {{scan::enter, InputAction::key, ""}}},
      {"LF", "\n", {{scan::enter, InputAction::key, ""}}},
      {"CR LF is one Enter", "\r\n", {{scan::enter, InputAction::key, ""}}},
      {"LF LF is two", "\n\n", {{scan::enter, InputAction::key, ""}, {scan::enter, InputAction::key, ""}}},
      {"DEL is Backspace", "\x7f", {{BS, InputAction::erase_char, ""}}},
      {"BS is Backspace", "\x08", {{BS, InputAction::erase_char, ""}}},
      {"Ctrl-U", "\x15", {{KEY_U, InputAction::erase_line, ""}}},
      {"Ctrl-L", "\x0c", {{KEY_L, InputAction::redraw, ""}}},
      {"letter", "a", {{KEY_A, InputAction::key, "a"}}},
      {"capital", "Q", {{KEY_Q, InputAction::key, "Q"}}},
      {"digit", "0", {{KEY_0, InputAction::key, "0"}}},
      {"backslash", "\\", {{KEY_BACKSLASH, InputAction::key, "\\"}}},
      {"space", " ", {{KEY_SPACE, InputAction::key, " "}}},
      {"NUL is not Esc", std::string(1, '\0'), {{scan::other, InputAction::key, ""}}},
      {"UTF-8 kana", "\xe3\x81\x82", {{scan::other, InputAction::key, "\xe3\x81\x82"}}},
      {"broken UTF-8",
       "\xe3\x81"
       "a",
       {{scan::other, InputAction::key, ""}, {KEY_A, InputAction::key, "a"}}},
      {"keypad digit in application mode", "\x1bOq", {{KEY_1, InputAction::key, "1"}}},
      {"four-byte character", "\xf0\x9f\x98\x80", {{scan::other, InputAction::key, "\xf0\x9f\x98\x80"}}},
      {"highest code point", "\xf4\x8f\xbf\xbf", {{scan::other, InputAction::key, "\xf4\x8f\xbf\xbf"}}},
      // Not well-formed: cut where a byte cannot belong, one unknown key a piece.
      {"lone continuation byte",
       "\x80"
       "a",
       {UNKNOWN, {KEY_A, InputAction::key, "a"}}},
      {"overlong two-byte '/'", "\xc0\xaf", {UNKNOWN, UNKNOWN}},
      {"overlong three-byte form", "\xe0\x80\xaf", {UNKNOWN, UNKNOWN, UNKNOWN}},
      {"overlong four-byte form", "\xf0\x84\x84\x84", {UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN}},
      {"surrogate", "\xed\xa0\x80", {UNKNOWN, UNKNOWN, UNKNOWN}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN}},
      {"invalid lead byte", "\xf5\x80", {UNKNOWN, UNKNOWN}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new decoder for each row, so that a held byte, or a CR waiting to absorb its LF, cannot
    // reach the next row.
    KeyDecoder decoder(25);
    std::vector<DecodedKey> keys;
    decoder.feed(row.bytes, &keys);
    decoder.elapse(25, &keys);
    EXPECT_EQ(keys, row.keys);
  }
}

// A step of input: bytes arriving, then time passing without input.
struct Step {
  std::string bytes;
  // With the default of 0 no time passes after the bytes, so a lone ESC would still be waiting.
  int elapsed_ms = 0;
};

// Takes the decoder from the caller so that a test can register terminal sequences first. There is
// no final wait: what the last step leaves pending is not in the result, and a row ending in 0 ms
// shows what is decided by the bytes alone.
std::vector<uint8_t> run_steps(KeyDecoder* decoder, const std::vector<Step>& steps) {
  std::vector<DecodedKey> keys;
  for (const Step& step : steps) {
    decoder->feed(step.bytes, &keys);
    decoder->elapse(step.elapsed_ms, &keys);
  }
  return scans_of(keys);
}

// A control sequence of 43 bytes, longer than any key's.
const std::string OVERLONG = "\x1b[" + std::string(40, '1') + "~";

TEST(KeyDecoderTest, LoneEscapeIsTellingFromSequencesByTheDelay) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint8_t> scans;
  };
  // The rows sit on both sides of the 25 ms delay: 24 ms gives nothing yet, 25 ms gives Esc. Each
  // arriving byte restarts the count, so ESC, 20 ms, "[", 20 ms, "6~" is still Page Down although
  // 40 ms have passed. Once Esc is out, a late "[A" is two typed characters. The over-long rows
  // cut the same 43 bytes at different places, because the result must not depend on how the reads
  // fall; a CR cannot belong to the sequence, so it ends it and still counts as Enter.
  const std::vector<Row> rows = {
      {"lone ESC waits out the delay", {{"\x1b", 24}}, {}},
      {"lone ESC after the delay", {{"\x1b", 25}}, {scan::esc}},
      {"sequence split within the delay", {{"\x1b", 10}, {"[", 10}, {"A", 0}}, {scan::up}},
      {"the delay counts from the last byte", {{"\x1b", 20}, {"[", 20}, {"6~", 0}}, {scan::roll_up}},
      {"ESC, then characters after the delay", {{"\x1b", 30}, {"[A", 0}}, {scan::esc, KEY_LEFT_BRACKET, KEY_A}},
      {"ESC then a letter after the delay", {{"\x1b", 30}, {"a", 0}}, {scan::esc, KEY_A}},
      {"two ESCs", {{"\x1b\x1b", 25}}, {scan::esc, scan::esc}},
      {"ESC then Enter", {{"\x1b\r", 0}}, {scan::esc, scan::enter}},
      {"sequence cut short is one unknown key", {{"\x1b[1;", 25}}, {scan::other}},
      {"keys in one read", {{"\x1b[A\x1bOB\x1b[6~\r", 0}}, {scan::up, scan::down, scan::roll_up, scan::enter}},
      {"UTF-8 split across reads", {{"\xe3", 5}, {"\x81\x82", 0}}, {scan::other}},
      // However it arrives, a sequence too long to be a key is one unknown key.
      {"over-long sequence in one read", {{OVERLONG + "a", 0}}, {scan::other, KEY_A}},
      {"over-long sequence split past the bound",
       {{OVERLONG.substr(0, 35), 10}, {OVERLONG.substr(35) + "a", 0}},
       {scan::other, KEY_A}},
      {"over-long sequence split before the bound",
       {{OVERLONG.substr(0, 20), 10}, {OVERLONG.substr(20) + "a", 0}},
       {scan::other, KEY_A}},
      {"over-long sequence in many reads",
       {{OVERLONG.substr(0, 33), 10}, {OVERLONG.substr(33, 5), 10}, {OVERLONG.substr(38), 0}},
       {scan::other}},
      {"over-long sequence ended by a byte outside it",
       {{OVERLONG.substr(0, 42) + "\r", 0}},
       {scan::other, scan::enter}},
      {"over-long sequence cut short by the delay", {{OVERLONG.substr(0, 36), 25}, {"a", 0}}, {scan::other, KEY_A}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder(25);
    EXPECT_EQ(run_steps(&decoder, row.steps), row.scans);
  }
}

TEST(KeyDecoderTest, TimeoutTellsHowLongToWait) {
  KeyDecoder decoder(40);
  std::vector<DecodedKey> keys;
  // With nothing pending there is no deadline, told as -1; 0 would mean that a key is due now.
  EXPECT_EQ(decoder.timeout_ms(), -1);
  decoder.feed("\x1b", &keys);
  EXPECT_EQ(decoder.timeout_ms(), 40);
  decoder.elapse(15, &keys);
  // The wait shrinks by the time already reported: 40 - 15 leaves 25, and the next 25 ms bring out
  // the Esc and return the timeout to -1.
  EXPECT_EQ(decoder.timeout_ms(), 25);
  decoder.elapse(25, &keys);
  EXPECT_EQ(decoder.timeout_ms(), -1);
  EXPECT_EQ(scans_of(keys), std::vector<uint8_t>{scan::esc});
  // A delay of 0 resolves a lone ESC at the first look at the clock.
  KeyDecoder no_delay(0);
  // The timeout must be 0 and not -1 here: the ESC is still held, and a caller that took it for
  // idle would wait for input without end.
  no_delay.feed("\x1b", &keys);
  EXPECT_EQ(no_delay.timeout_ms(), 0);
}

TEST(KeyDecoderTest, TerminalSequenceSplitAcrossReadsIsWaitedFor) {
  KeyDecoder decoder(25);
  // Registered before any byte is fed. The key is given as a kind and, for function keys, a
  // number, so 5 comes out as scan::f5.
  decoder.add_sequence("\x1b!x", {HostKey::function, 5, 0});
  std::vector<DecodedKey> keys;
  decoder.feed("\x1b!", &keys);
  decoder.elapse(10, &keys);
  // ESC ! is the start of a registered sequence and only 10 of the 25 ms have passed, so the
  // decoder must neither report an unknown key nor let the two bytes go.
  EXPECT_TRUE(keys.empty());
  decoder.feed("x", &keys);
  EXPECT_EQ(scans_of(keys), std::vector<uint8_t>{scan::f5});
}

TEST(KeyDecoderTest, TerminalSequenceThatStartsAnotherWaitsForIt) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint8_t> scans;
  };
  // A terminal whose F1 is the start of its F2.
  const std::vector<Row> rows = {
      {"the longer in one read",
       {{"\x1b!a"
         "b",
         0}},
       {scan::f2}},
      {"the longer split after the shorter", {{"\x1b!a", 10}, {"b", 0}}, {scan::f2}},
      {"the shorter waits out the delay", {{"\x1b!a", 24}}, {}},
      {"the shorter after the delay", {{"\x1b!a", 25}}, {scan::f1}},
      {"the shorter, the delay, then a key of its own", {{"\x1b!a", 25}, {"b", 0}}, {scan::f1, KEY_B}},
      {"the next byte rules the longer out", {{"\x1b!a", 10}, {"c", 0}}, {scan::f1, KEY_C}},
      {"the shorter before a sequence", {{"\x1b!a\x1b[A", 0}}, {scan::f1, scan::up}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder(25);
    // Every byte of F1 is also the start of F2, so a full match of the shorter may not be reported
    // at once. It comes out when 25 ms pass or when the next byte rules F2 out; that byte is then
    // decoded afresh, so ESC ! a followed by "c" gives F1 and C with no further wait.
    decoder.add_sequence("\x1b!a", {HostKey::function, 1, 0});
    decoder.add_sequence("\x1b!ab", {HostKey::function, 2, 0});
    EXPECT_EQ(run_steps(&decoder, row.steps), row.scans);
  }
}

TEST(KeyDecoderTest, TerminalSequencesTakePrecedence) {
  struct Row {
    const char* name;
    std::string bytes;
    uint8_t scan;
  };
  // A terminal whose F1 and Down are odd, and one with a key outside the
  // usual grammar.
  const std::vector<Row> rows = {
      {"kf1 over the built-in meaning", "\x1b[A", scan::f1},
      {"kcud1 of its own", "\x1b[Z", scan::down},
      {"non-CSI form", "\x1b!x", scan::f5},
      {"prefix of a non-CSI form after the delay", "\x1b!", scan::other},
      {"built-in forms still work", "\x1bOA", scan::up},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder(25);
    // All three are registered for every row. The first takes bytes that otherwise mean Up, but
    // only those exact bytes: ESC O A is not registered and remains Up.
    decoder.add_sequence("\x1b[A", {HostKey::function, 1, 0});
    decoder.add_sequence("\x1b[Z", {HostKey::down, 0, 0});
    decoder.add_sequence("\x1b!x", {HostKey::function, 5, 0});
    std::vector<DecodedKey> keys;
    decoder.feed(row.bytes, &keys);
    // Needed for the row that stops at ESC !, which stays pending until the delay is over and then
    // gives one unknown key, not Esc and an exclamation mark.
    decoder.elapse(25, &keys);
    EXPECT_EQ(scans_of(keys), std::vector<uint8_t>{row.scan});
  }
}

}  // namespace
