// Which entry the characters typed on the list reach: the decision alone,
// over a list of display names, with the time of each character as data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/state.h"
#include "filelist/jump.h"
#include "platform/dos/dos.h"
#include "support/temp_drives.h"

namespace {

// The display names of an edit-mode list, sorted as the list is.
const std::vector<std::string> NAMES = {
    NEW_FILE_TEXT,          // 0
    "ARI.LG",               // 1
    "KAME.LG",              // 2
    "KIJI.LG",              // 3
    "KOALA.LG",             // 4
    "SAKANA.LG",            // 5
    "TORI.LG",              // 6
    "_TEMP.LG",             // 7
    "\x83\x41.LG",          // 8: ア, whose trail byte is "A"
    "\x82\xa9\x82\xdf.LG",  // 9: かめ
    "\xb6\xd2.LG",          // 10: ｶﾒ, half-width kana
    "ABCDEFGH.LG",          // 11: as long as a cell
};

// One typed character: its Shift-JIS bytes, one or two, and the time it was typed. The time is a
// clock reading, not the gap since the character before.
struct Typed {
  std::string sjis;
  uint32_t ms;
};

struct JumpCase {
  const char* name;
  // The entry highlighted before the first character; afterwards the highlight follows each entry
  // reached.
  int16_t current;
  std::vector<Typed> typed;
  std::vector<int16_t> reached;  // after each character; NO_JUMP: stays, and beeps
};

const JumpCase CASES[] = {
    {"a letter reaches the first name at the highlight or after it", 1, {{"K", 0}}, {2}},
    {"the case of a letter does not matter", 1, {{"k", 0}}, {2}},
    {"the highlighted name itself is reached first", 3, {{"K", 0}}, {3}},
    {"the search wraps round the list", 6, {{"K", 0}}, {2}},
    {"a second letter narrows the name", 1, {{"K", 0}, {"I", 300}}, {2, 3}},
    {"a second letter goes on from the entry reached", 4, {{"k", 0}, {"a", 200}}, {4, 2}},
    {"the same letter again goes on to the next name", 1, {{"K", 0}, {"K", 100}, {"k", 200}, {"K", 300}}, {2, 3, 4, 2}},
    {"the same letter again on the only name stays", 1, {{"T", 0}, {"T", 100}}, {6, 6}},
    {"within one second the text goes on", 1, {{"K", 0}, {"A", 1000}}, {2, 2}},
    {"after more than one second it starts afresh", 1, {{"K", 0}, {"A", 1001}}, {2, 11}},
    {"no match keeps the highlight", 3, {{"Q", 0}}, {NO_JUMP}},
    {"a failed character stays in the text", 1, {{"K", 0}, {"X", 100}, {"I", 200}}, {2, NO_JUMP, NO_JUMP}},
    {"a pause ends a failed text", 1, {{"Q", 0}, {"K", 1500}}, {NO_JUMP, 2}},
    {"the extension is not part of the name",
     1,
     {{"T", 0}, {"O", 1}, {"R", 2}, {"I", 3}, {"L", 4}},
     {6, 6, 6, 6, NO_JUMP}},
    {"a symbol of DOS names", 1, {{"_", 0}}, {7}},
    {"a double-byte name, byte for byte", 0, {{"\x82\xa9", 0}, {"\x82\xdf", 100}}, {9, 9}},
    {"a trail byte is not case folded", 0, {{"\x83\x61", 0}}, {NO_JUMP}},
    {"a trail byte that is a capital matches itself", 0, {{"\x83\x41", 0}}, {8}},
    {"a half-width kana", 0, {{"\xb6", 0}, {"\xd2", 100}}, {10, 10}},
    {"the new-file entry is never reached, from it or round to it", 0, {{"A", 0}, {"A", 100}, {"A", 200}}, {1, 11, 1}},
    {"a text longer than a cell reaches nothing",
     1,
     {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"F", 5}, {"G", 6}, {"H", 7}, {"I", 8}},
     {1, 11, 11, 11, 11, 11, 11, 11, NO_JUMP}},
};

TEST(JumpTarget, TypedCharactersReachTheEntryTheyName) {
  std::vector<const char*> names;
  for (const std::string& name : NAMES) names.push_back(name.c_str());
  const auto last = static_cast<int16_t>(names.size() - 1);
  for (const JumpCase& row : CASES) {
    SCOPED_TRACE(row.name);
    // Both vectors are read with one index below, so a row with unequal lengths must stop here.
    ASSERT_EQ(row.typed.size(), row.reached.size());
    // A fresh text for each row, or the last characters of one row would run on into the next.
    JumpText jump{};
    int16_t current = row.current;
    for (size_t i = 0; i < row.typed.size(); ++i) {
      SCOPED_TRACE("character " + std::to_string(i + 1));
      const int16_t reached =
          jump_target(&jump, row.typed[i].sjis.c_str(), row.typed[i].ms, names.data(), last, current);
      EXPECT_EQ(reached, row.reached[i]);
      // NO_JUMP is no index: after a miss the next search has to start from the entry still
      // highlighted.
      if (reached != NO_JUMP) current = reached;
    }
  }
}

TEST(JumpTarget, ForgottenTextStartsAfreshAndAnEmptyListHasNoTarget) {
  const char* names[] = {"KAME.LG", "KIJI.LG"};
  JumpText jump{};
  EXPECT_EQ(jump_target(&jump, "K", 0, names, 1, 0), 0);
  // Without this the second K, 10 ms after the first, would count as a repeat and go on to KIJI
  // (1).
  forget_jump(&jump);
  // Not a second press of K any more: the highlighted name is reached again.
  EXPECT_EQ(jump_target(&jump, "K", 10, names, 1, 0), 0);

  const char* blank[] = {BLANK_ENTRY_TEXT};
  JumpText other{};
  // A blank entry is a placeholder and no target, though last is 0; with last at -1 there is no
  // entry to look at.
  EXPECT_EQ(jump_target(&other, "K", 0, blank, 0, 0), NO_JUMP);
  EXPECT_EQ(jump_target(&other, "K", 0, names, -1, 0), NO_JUMP);
}

// Entries of one directory of a drive, as a list holds them: the DOS names
// and their paths.
struct DriveList {
  std::vector<std::string> names;
  // Runs parallel to names: the same index is the same file.
  std::vector<std::string> paths;

  int16_t index_of(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int16_t>(i);
    }
    return NO_JUMP;
  }
};

// Lists the matches in the order the search returns them, unsorted, so the test looks entries up
// by name. The prefix must end in a separator, since it is put straight before the name.
DriveList list_of(const char* pattern, const char* prefix) {
  DriveList list;
  DosFindRecord record;
  // A result of 0 means a file was found. The search continues from the same record, so it must
  // not be replaced inside the loop.
  for (int found = dos_find_first(pattern, 0, &record); found == 0; found = dos_find_next(&record)) {
    list.names.emplace_back(record.name);
    list.paths.push_back(std::string(prefix) + record.name);
  }
  return list;
}

// The characters of text typed one by one; the entry the last reached.
int16_t jump_by_typing(const std::string& text, const DriveList& list, bool with_paths) {
  // These pointers refer to strings owned by the list, which outlives the calls below.
  std::vector<const char*> names;
  std::vector<const char*> paths;
  for (size_t i = 0; i < list.names.size(); ++i) {
    names.push_back(list.names[i].c_str());
    paths.push_back(list.paths[i].c_str());
  }
  JumpText jump{};
  int16_t current = 0;
  int16_t reached = NO_JUMP;
  for (size_t at = 0; at < text.size();) {
    // Splits the text into whole characters: a byte from 81 up starts a pair. That suits ASCII and
    // double-byte text; half-width kana, single bytes from A1 to DF, must not be passed in.
    const size_t length = static_cast<unsigned char>(text[at]) >= 0x81 ? 2 : 1;
    // The byte offset serves as the time, so the characters come a millisecond or two apart and a
    // short text never runs into the one-second pause.
    reached = jump_target(&jump, text.substr(at, length).c_str(), static_cast<uint32_t>(at), names.data(),
                          static_cast<int16_t>(names.size() - 1), current, with_paths ? paths.data() : nullptr);
    if (reached != NO_JUMP) current = reached;
    at += length;
  }
  // The result of the last character alone: NO_JUMP if that one failed, even when earlier ones
  // reached an entry.
  return reached;
}

TEST(JumpTarget, TheHostNameBehindAnAliasIsReachedToo) {
  TempDrives drives;
  for (const char* name : {"banana100.lg", "banana120.lg", "kame.lg", "a~b.lg",
                           "\xe3\x81\x8b\xe3\x82\x81\xe3\x81\x8b"
                           "\xe3\x82\x81\xe3\x81\x8b\xe3\x82\x81.lg"})  // かめかめかめ.lg
    drives.file(std::string("A/") + name, "to main\r\nend\r\n");
  drives.link("A/zebra1234.lg", "kame.lg");
  drives.map('A', "A");
  drives.start("A");
  const DriveList list = list_of("A:\\*.LG", "A:\\");
  // Five files and the link, which is listed as an entry of its own.
  ASSERT_EQ(list.names.size(), 6u);

  struct Row {
    const char* name;
    std::string typed;
    std::string reached;  // the DOS name of the entry reached; empty: none
  };
  // "banana12" fits no DOS name, as BANANA~2 has a tilde where the 1 should be; it is reached
  // through the host name banana120.lg behind it. "banana1200" is longer than that name without
  // its extension and reaches nothing.
  const Row rows[] = {
      {"the host name of an alias", "banana12", "BANANA~2.LG"},
      {"in either case", "BaNaNa12", "BANANA~2.LG"},
      {"a link's own name, not its target's", "zebra12", "ZEBRA1~1.LG"},
      {"double-byte characters past the alias's", "\x82\xa9\x82\xdf\x82\xa9\x82\xdf",
       "\x82\xa9\x82\xdf\x82\xa9~1.LG"},  // かめか~1.LG
      {"a name of its own with a tilde", "a~b", "A~B.LG"},
      {"more than the host name holds", "banana1200", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(jump_by_typing(row.typed, list, true), row.reached.empty() ? NO_JUMP : list.index_of(row.reached));
  }
  // Without the paths only the DOS names count.
  EXPECT_EQ(jump_by_typing("banana12", list, false), NO_JUMP);
}

TEST(JumpCharacter, TheCharactersOfDosNamesJump) {
  struct Row {
    const char* sjis;
    int16_t jumps;
  };
  // Accepted is exactly one whole character that a DOS name can hold: a lone lead byte, a pair
  // with a bad second byte such as 82 7F, two characters at once and the empty text are refused.
  // So are the space, the dot, the backslash and the wildcards.
  const Row rows[] = {
      {"A", 1},    {"z", 1},        {"7", 1},    {"_", 1},    {"$", 1},         {"~", 1}, {"'", 1},  {"{", 1},
      {"}", 1},    {"@", 1},        {"^", 1},    {"\xb1", 1}, {"\x82\xa9", 1},  {" ", 0}, {".", 0},  {"+", 0},
      {"\\", 0},   {"*", 0},        {"?", 0},    {"\x7f", 0}, {"\t", 0},        {"", 0},  {"AB", 0}, {"\x82", 0},
      {"\xa0", 0}, {"\x82\x7f", 0}, {"\xe0", 0}, {"\x80", 0}, {"\x82\xa9X", 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(is_jump_character(row.sjis), row.jumps) << "character bytes \"" << row.sjis << "\"";
  }
}

}  // namespace
