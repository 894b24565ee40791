// Mouse reports in the terminal's input: each read whole or dropped whole,
// never as keys, however the reads cut them; and the clicks and turns of
// the wheel that the reports make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard/key_decoder.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/mouse_clicks.h"
#include "platform/keyboard/mouse_report.h"

namespace {

// The steps further down use 24 and 25 ms as just inside and just past this delay, so their
// numbers must change along with it.
constexpr int DELAY_MS = 25;

// "press 1 @14,6", "release 0 @3,4", "motion 1 @5,5" or "key 1D".
std::vector<std::string> describe(const std::vector<DecodedKey>& keys) {
  // Columns and rows are printed as the terminal counts them, from 1. Keys show only their scan
  // code, so a wrong text or action on a key does not appear here.
  std::vector<std::string> out;
  for (const DecodedKey& key : keys) {
    // The longest form, "release" with three 32-bit numbers of 11 characters each, takes 44
    // characters and the end mark, so nothing is cut.
    char text[48];
    if (key.action == InputAction::mouse) {
      const char* action = key.mouse.action == MouseAction::press     ? "press"
                           : key.mouse.action == MouseAction::release ? "release"
                                                                      : "motion";
      std::snprintf(text, sizeof text, "%s %d @%d,%d", action, key.mouse.button, key.mouse.col, key.mouse.row);
    } else {
      std::snprintf(text, sizeof text, "key %02X", key.scan);
    }
    out.emplace_back(text);
  }
  return out;
}

std::vector<std::string> decode(const std::string& bytes) {
  KeyDecoder decoder(DELAY_MS);
  std::vector<DecodedKey> keys;
  decoder.feed(bytes, &keys);
  // Lets a report that never gets its last byte run out, so that the rows also show what becomes
  // of an unfinished one.
  decoder.elapse(DELAY_MS, &keys);
  return describe(keys);
}

// The older form: three bytes of 32 + button code, column, row.
std::string legacy(int code, int col, int row) {
  // From column 96 on the sum is above 127 and no longer plain ASCII: column 200 becomes byte 232.
  // The decoder has to read it as unsigned and must not take it for part of a UTF-8 character.
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + col) +
         static_cast<char>(32 + row);
}

const std::string KEY_A = "key 1D";  // what "a" gives

TEST(MouseReportTest, ReportsAreReadWholeOrDroppedWhole) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> decoded;
  };
  // The button code is a sum: the low two bits are the button, 4 is SHIFT, 16 is CTRL, 32 is
  // motion, 64 the wheel and 128 the extra buttons. So 18 = 16 + 2 is the right button with CTRL,
  // 69 = 64 + 4 + 1 is wheel down with SHIFT, and 35 = 32 + 3 is motion with none held. A final
  // "M" is a press and "m" a release; the older form releases with code 3, which names no button
  // and so reads as 0. The trailing "a" in the dropped rows shows that the decoder stops
  // discarding at the right byte.
  const std::vector<Row> rows = {
      {"left press", "\x1b[<0;14;6M", {"press 1 @14,6"}},
      {"left release", "\x1b[<0;14;6m", {"release 1 @14,6"}},
      {"right press with CTRL", "\x1b[<18;3;4M", {"press 3 @3,4"}},
      {"wheel up", "\x1b[<64;1;1M", {"press 4 @1,1"}},
      {"wheel down with SHIFT", "\x1b[<69;80;25M", {"press 5 @80,25"}},
      {"drag with the left held", "\x1b[<32;5;5M", {"motion 1 @5,5"}},
      {"motion with no button", "\x1b[<35;5;5M", {"motion 0 @5,5"}},
      {"an extra button", "\x1b[<128;2;2M", {"press 8 @2,2"}},
      {"far beyond the screen (dropped later, by place)", "\x1b[<0;300;200M", {"press 1 @300,200"}},
      {"older form press", legacy(0, 14, 6), {"press 1 @14,6"}},
      {"older form release", legacy(3, 14, 6), {"release 0 @14,6"}},
      {"older form past column 95", legacy(0, 200, 1), {"press 1 @200,1"}},
      {"two reports in one read", "\x1b[<0;1;1M\x1b[<0;1;1m", {"press 1 @1,1", "release 1 @1,1"}},
      {"between keys", "a\x1b[<0;1;1Ma", {KEY_A, "press 1 @1,1", KEY_A}},
      // Dropped whole, and the key after each is still a key.
      {"unknown button code", "\x1b[<192;5;5Ma", {KEY_A}},
      {"button code past a byte", "\x1b[<256;5;5Ma", {KEY_A}},
      {"no-button code pressed", "\x1b[<3;5;5Ma", {KEY_A}},
      {"column 0", "\x1b[<0;0;5Ma", {KEY_A}},
      {"row 0", "\x1b[<0;5;0ma", {KEY_A}},
      {"a field missing", "\x1b[<0;5Ma", {KEY_A}},
      {"an empty field", "\x1b[<0;;5Ma", {KEY_A}},
      {"four fields", "\x1b[<0;1;1;1Ma", {KEY_A}},
      {"a number too big for any field", "\x1b[<0;99999999999;1Ma", {KEY_A}},
      {"broken off by a letter", "\x1b[<0;1a", {KEY_A}},
      {"broken off by a key's sequence", "\x1b[<0;1\x1b[A", {"key 3A"}},
      {"longer than any report, its rest too", "\x1b[<" + std::string(30, '1') + ";1;1Ma", {KEY_A}},
      {"older form, unknown code", legacy(192, 1, 1) + "a", {KEY_A}},
      {"older form, column 0", legacy(0, 0, 1) + "a", {KEY_A}},
      {"older form cut short", "\x1b[M a", {}},  // "a" is its second byte
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(decode(row.bytes), row.decoded);
  }
}

struct Step {
  std::string bytes;
  // Passes after the bytes are fed, so it counts towards the delay of whatever they left
  // unfinished.
  int elapsed_ms = 0;
};

TEST(MouseReportTest, ReportCutBetweenReadsIsNeverTakenAsKeys) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> decoded;
  };
  // Inside the delay the halves join again: "1" and "4;6M" make column 14, row 6. Past it the
  // first half is given up, but the decoder still has to discard the rest, or "4;6M" would be
  // typed as four keys. That discarding ends at the final byte, at a new ESC, or after the long
  // pause, when "4" is a key again. The older form has no such rest to recognise, so an "a" after
  // the delay is a key.
  const std::vector<Row> rows = {
      {"cut inside the delay", {{"\x1b[<0;1", 10}, {"4;6M", 0}}, {"press 1 @14,6"}},
      {"cut after the ESC", {{"\x1b", 10}, {"[<0;14;6M", 0}}, {"press 1 @14,6"}},
      {"cut before the final byte", {{"\x1b[<0;14;6", 24}, {"M", 0}}, {"press 1 @14,6"}},
      {"older form cut inside the delay", {{"\x1b[M ", 10}, {".&", 0}}, {"press 1 @14,6"}},
      // Past the delay neither half is a key.
      {"cut past the delay", {{"\x1b[<0;1", 25}, {"4;6M", 0}}, {}},
      {"cut past the delay, then a key", {{"\x1b[<0;1", 25}, {"4;6Ma", 0}}, {KEY_A}},
      {"cut past the delay, then a report", {{"\x1b[<0;1", 25}, {"4;6M\x1b[<0;2;2M", 0}}, {"press 1 @2,2"}},
      {"older form cut past the delay", {{"\x1b[M ", 25}, {"a", 0}}, {KEY_A}},
      // After a pause of a second what comes is typed again.
      {"typed a second after a cut", {{"\x1b[<0;1", 25}, {"", 1000}, {"4a", 0}}, {"key 04", KEY_A}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder(DELAY_MS);
    std::vector<DecodedKey> keys;
    for (const Step& step : row.steps) {
      decoder.feed(step.bytes, &keys);
      decoder.elapse(step.elapsed_ms, &keys);
    }
    EXPECT_EQ(describe(keys), row.decoded);
    // No row may leave the decoder waiting, or a later key could be drawn into the remains of a
    // report.
    EXPECT_FALSE(decoder.pending());
  }
}

TEST(MouseReportTest, TerminalsOwnSequenceOverTheOlderForm) {
  // A console whose F1 is ESC [ M.
  KeyDecoder decoder(DELAY_MS);
  // Unregistered, these bytes open the older mouse form, which would take the next three bytes as
  // its data and swallow the "a". The registered key must win and end at the "M".
  decoder.add_sequence("\x1b[M", {HostKey::function, 1, 0});
  std::vector<DecodedKey> keys;
  decoder.feed("\x1b[Ma", &keys);
  decoder.elapse(DELAY_MS, &keys);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(describe(keys), (std::vector<std::string>{"key 62", KEY_A}));
}

// One report as the click tracker sees it.
struct Report {
  MouseAction action;
  int button;
  // Whether the report lies on the screen. It is a flag of its own because cell 0,0 is a valid
  // place and cannot stand for outside.
  bool inside;
  int16_t col;
  int16_t row;
};

TEST(ClickTrackerTest, PressAndReleaseOnOneCellMakeAClick) {
  constexpr auto press = MouseAction::press;
  constexpr auto release = MouseAction::release;
  constexpr auto motion = MouseAction::motion;
  struct Row {
    const char* name;
    std::vector<Report> reports;
    std::vector<std::string> events;  // "click 1 @13,5", "wheel up @.."
  };
  // A press on the screen is remembered with its button and cell, and a release there completes
  // the click if it names the same button or 0, as the older form does. Moving to another cell
  // cancels it for good, even if the mouse comes back; letting go of a different button leaves it
  // standing. The wheel has no release to wait for, so its event comes with the press.
  const std::vector<Row> rows = {
      {"left click", {{press, 1, true, 13, 5}, {release, 1, true, 13, 5}}, {"click 1 @13,5"}},
      {"right click", {{press, 3, true, 2, 23}, {release, 3, true, 2, 23}}, {"click 3 @2,23"}},
      {"older form release", {{press, 1, true, 13, 5}, {release, 0, true, 13, 5}}, {"click 1 @13,5"}},
      {"wheel up at once", {{press, 4, true, 40, 10}}, {"wheel up @40,10"}},
      {"wheel down at once", {{press, 5, true, 40, 10}}, {"wheel down @40,10"}},
      {"sideways wheel", {{press, 6, true, 40, 10}, {press, 7, true, 40, 10}}, {}},
      {"drag to another cell", {{press, 1, true, 13, 5}, {release, 1, true, 14, 5}}, {}},
      {"drag away and back", {{press, 1, true, 13, 5}, {motion, 1, true, 30, 9}, {release, 1, true, 13, 5}}, {}},
      {"motion on the same cell",
       {{press, 1, true, 13, 5}, {motion, 1, true, 13, 5}, {release, 1, true, 13, 5}},
       {"click 1 @13,5"}},
      {"pressed outside the screen", {{press, 1, false, 0, 0}, {release, 1, true, 0, 0}}, {}},
      {"let go outside the screen", {{press, 1, true, 0, 0}, {release, 1, false, 0, 0}}, {}},
      {"release alone", {{release, 1, true, 13, 5}}, {}},
      {"another button let go first",
       {{press, 1, true, 13, 5}, {release, 3, true, 13, 5}, {release, 1, true, 13, 5}},
       {"click 1 @13,5"}},
      {"two clicks",
       {{press, 1, true, 1, 1}, {release, 1, true, 1, 1}, {press, 1, true, 1, 1}, {release, 1, true, 1, 1}},
       {"click 1 @1,1", "click 1 @1,1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClickTracker clicks;
    std::vector<std::string> events;
    uint32_t now = 100;
    for (const Report& report : row.reports) {
      // Only action and button are filled in. The cell goes to the tracker as separate arguments,
      // and the event must carry that cell.
      MouseReport sent;
      sent.action = report.action;
      sent.button = report.button;
      MouseEvent event;
      // The clock moves for every report, with or without an event. A click therefore bears the
      // time of its release: press at 101, release at 102, event at 102. When take returns false
      // the event is not read.
      if (!clicks.take(sent, report.inside, report.col, report.row, ++now, &event)) continue;
      EXPECT_EQ(event.time_ms, now);
      char text[48];
      const char* kind = event.kind == MouseKind::click      ? "click"
                         : event.kind == MouseKind::wheel_up ? "wheel up"
                                                             : "wheel down";
      if (event.kind == MouseKind::click) {
        std::snprintf(text, sizeof text, "%s %d @%d,%d", kind, event.button, event.col, event.row);
      } else {
        std::snprintf(text, sizeof text, "%s @%d,%d", kind, event.col, event.row);
      }
      events.emplace_back(text);
    }
    EXPECT_EQ(events, row.events);
  }
}

TEST(ClickTrackerTest, ResetForgetsTheButtonHeld) {
  ClickTracker clicks;
  MouseEvent event;
  MouseReport down{MouseAction::press, 1, 0, 0};
  MouseReport up{MouseAction::release, 1, 0, 0};
  EXPECT_FALSE(clicks.take(down, true, 13, 5, 1, &event));
  // Without this the release on the same cell would complete a click, as in the rows above; after
  // it the release stands alone and gives nothing.
  clicks.reset();
  EXPECT_FALSE(clicks.take(up, true, 13, 5, 2, &event));
}

}  // namespace
