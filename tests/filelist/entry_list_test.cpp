/*
 * Puts sets of file paths through a list rebuild and compares the paths and names left in g_state
 * with the expected ones. The parameterized cases go through rebuild(), which counts, allocates,
 * collects, adds the new-file entry and finishes; some later tests call those steps themselves, so
 * that the count and the collected files can disagree. The list is global, so a test that builds
 * one calls start_without_list() first to drop what an earlier test left. The caller keeps the
 * index of the last entry: rebuild() returns it, and a second rebuild over the same list needs it
 * back to free the old entries.
 */
#include "filelist/entry_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/state.h"
#include "common/text.h"
#include "list_fixture.h"
#include "platform/closing_notes_output.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"

namespace {

using list_fixture::new_file_path;
using list_fixture::numbered_path;
using list_fixture::rebuild;
using list_fixture::start_without_list;
using Texts = std::vector<std::string>;

// Held as std::string so that the tables can join a literal to it with +, as in "\\" + NEW_FILE.
const std::string NEW_FILE = NEW_FILE_TEXT;
const std::string BLANK = BLANK_ENTRY_TEXT;

// Shift-JIS bytes: ソ 83 5C (trail byte is a backslash), 亜 88 9F, ｱ B1.
const std::string SO = "\x83\x5C";
const std::string A_KANJI = "\x88\x9F";
const std::string A_KANA = "\xB1";

struct OrderCase {
  // Becomes the suffix of the test's name, so it may hold only ASCII letters, digits and
  // underscores and must differ from the other rows of its suite.
  const char* what;
  int16_t edit_mode;
  int16_t source_mode;
  // In the order a scan finds them; expected_paths is the order after sorting, with the new-file
  // entry where the mode keeps it.
  Texts files;
  std::string new_file;
  Texts expected_paths;
};

class ListOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(ListOrder, SortsByDisplayNameWithPathsAlongside) {
  const OrderCase& c = GetParam();
  start_without_list();
  int16_t last = rebuild(c.edit_mode, c.source_mode, c.files, c.new_file);
  // An assertion, because the checks below read slots 0 to last: with a wrong last they would read
  // past the entries.
  ASSERT_EQ(last, static_cast<int16_t>(c.expected_paths.size()) - 1);
  EXPECT_EQ(list_fixture::paths(last), c.expected_paths);
  for (int i = 0; i <= last; ++i) {
    SCOPED_TRACE(i);
    // Paths and names are two parallel arrays. A sort step that moved one without the other could
    // still give the right paths, and would show up here as a name beside another file's path.
    EXPECT_STREQ(g_state.entry_names[i], file_name_part(g_state.entry_paths[i]));
  }
}

// Names compare byte by byte, extension included: "-" is 2D, "." is 2E and "1" is 31, hence
// A-1.LG, A.LG, A1.LG. The bytes must count as unsigned: Z 5A, _ 5F, then 83, 88 and B1; as signed
// values the last three would be negative and come before all ASCII. The new-file path has a
// doubled backslash under a typed directory because the prefix "A:\W\" already ends in one and
// new_file_path() adds its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListOrder,
    testing::Values(
        OrderCase{"extension_counts_dash_dot_digit",
                  0,
                  1,
                  {"A:\\W\\A1.LG", "A:\\W\\A.LG", "A:\\W\\A-1.LG"},
                  new_file_path("A:\\W\\"),
                  {"A:\\W\\A-1.LG", "A:\\W\\A.LG", "A:\\W\\A1.LG"}},
        OrderCase{"unsigned_bytes_put_double_byte_and_kana_after_ascii",
                  0,
                  2,
                  {"A:\\" + A_KANA + ".LG", "A:\\" + A_KANJI + ".LG", "A:\\_X.LG", "A:\\ZZZ.LG", "A:\\" + SO + ".LG"},
                  NEW_FILE,
                  {"A:\\ZZZ.LG", "A:\\_X.LG", "A:\\" + SO + ".LG", "A:\\" + A_KANJI + ".LG", "A:\\" + A_KANA + ".LG"}},
        OrderCase{"directory_does_not_count",
                  0,
                  2,
                  {"A:\\A\\Z.LG", "B:\\Z\\A.LG", "A:\\M\\M.LG"},
                  NEW_FILE,
                  {"B:\\Z\\A.LG", "A:\\M\\M.LG", "A:\\A\\Z.LG"}},
        OrderCase{"new_file_entry_first_in_edit_mode",
                  1,
                  0,
                  {"B.LG", "A.LG", "C.LG"},
                  new_file_path(""),
                  {"\\" + NEW_FILE, "A.LG", "B.LG", "C.LG"}},
        OrderCase{"new_file_entry_first_under_a_typed_directory",
                  1,
                  1,
                  {"A:\\W\\ZZ.LG", "A:\\W\\AA.LG"},
                  new_file_path("A:\\W\\"),
                  {"A:\\W\\\\" + NEW_FILE, "A:\\W\\AA.LG", "A:\\W\\ZZ.LG"}},
        OrderCase{"in_order_but_the_last_two",
                  0,
                  2,
                  {"A:\\D\\A.LG", "A:\\C\\B.LG", "A:\\B\\D.LG", "A:\\A\\C.LG"},
                  NEW_FILE,
                  {"A:\\D\\A.LG", "A:\\C\\B.LG", "A:\\A\\C.LG", "A:\\B\\D.LG"}},
        OrderCase{"reversed_run",
                  0,
                  0,
                  {"J.LG", "I.LG", "H.LG", "G.LG", "F.LG", "E.LG", "D.LG", "C.LG", "B.LG", "A.LG"},
                  new_file_path(""),
                  {"A.LG", "B.LG", "C.LG", "D.LG", "E.LG", "F.LG", "G.LG", "H.LG", "I.LG", "J.LG"}}),
    [](const testing::TestParamInfo<OrderCase>& row) { return std::string(row.param.what); });

// Heap sort is not stable: the order of equal names (the same file in several
// directories of a drive search) is the one its exact steps give.
struct EqualNamesCase {
  const char* what;
  Texts files;
  Texts expected_paths;
};

class EqualNames : public testing::TestWithParam<EqualNamesCase> {};

// Names alone cannot tell equal entries apart, so the paths are compared: a lost or doubled entry
// shows as well as a changed order.
TEST_P(EqualNames, KeepsEveryEntryInTheHeapOrder) {
  const EqualNamesCase& c = GetParam();
  start_without_list();
  // Load mode over drives drops the new-file entry, which leaves just the files in the result.
  int16_t last = rebuild(0, 2, c.files, NEW_FILE);
  EXPECT_EQ(list_fixture::paths(last), c.expected_paths);
}

// Among equal names no sift step moves anything, so the order comes from swapping the root with
// the last unsorted slot. For three_alike: D1 D2 D3 becomes D3 D2 | D1, then D2 | D3 D1. The first
// entry ends up last and the others keep their order, as in six_alike too. With two names the
// sifts also move entries, and on a tie between children the left one goes up. A change to the
// comparison or to the choice of child can alter these rows while the names stay sorted.
INSTANTIATE_TEST_SUITE_P(
    Cases, EqualNames,
    testing::Values(
        EqualNamesCase{"three_alike",
                       {"A:\\D1\\X.LG", "A:\\D2\\X.LG", "A:\\D3\\X.LG"},
                       {"A:\\D2\\X.LG", "A:\\D3\\X.LG", "A:\\D1\\X.LG"}},
        EqualNamesCase{"two_names_interleaved",
                       {"A:\\P\\B.LG", "A:\\Q\\A.LG", "A:\\R\\B.LG", "A:\\S\\A.LG", "A:\\T\\B.LG"},
                       {"A:\\Q\\A.LG", "A:\\S\\A.LG", "A:\\R\\B.LG", "A:\\T\\B.LG", "A:\\P\\B.LG"}},
        EqualNamesCase{"six_alike",
                       {"A:\\1\\S.LG", "A:\\2\\S.LG", "A:\\3\\S.LG", "A:\\4\\S.LG", "A:\\5\\S.LG", "A:\\6\\S.LG"},
                       {"A:\\2\\S.LG", "A:\\3\\S.LG", "A:\\4\\S.LG", "A:\\5\\S.LG", "A:\\6\\S.LG", "A:\\1\\S.LG"}},
        EqualNamesCase{
            "seven_of_two_names",
            {"A:\\1\\Z.LG", "A:\\2\\Y.LG", "A:\\3\\Z.LG", "A:\\4\\Y.LG", "A:\\5\\Z.LG", "A:\\6\\Y.LG", "A:\\7\\Z.LG"},
            {"A:\\6\\Y.LG", "A:\\2\\Y.LG", "A:\\4\\Y.LG", "A:\\3\\Z.LG", "A:\\5\\Z.LG", "A:\\7\\Z.LG", "A:\\1\\Z.LG"}}),
    [](const testing::TestParamInfo<EqualNamesCase>& row) { return std::string(row.param.what); });

struct ModeCase {
  const char* what;
  int16_t edit_mode;
  int16_t source_mode;
  Texts files;
  Texts expected_paths;
  // Written out instead of derived from the paths, since a blank entry holds the same text as path
  // and as name.
  Texts expected_names;
};

class FinishByMode : public testing::TestWithParam<ModeCase> {};

TEST_P(FinishByMode, DropsKeepsOrBlanksTheNewFileEntry) {
  const ModeCase& c = GetParam();
  start_without_list();
  std::string prefix = c.source_mode == SOURCE_SPECIFIED_DIRECTORY ? "A:\\W\\" : "";
  // The new-file path takes a different form for each source: the bare text for drives, "\" before
  // it for the current directory, and the typed directory before that. Its display name is the
  // same in all three.
  std::string new_file = c.source_mode == SOURCE_SPECIFIED_DRIVES ? NEW_FILE : new_file_path(prefix);
  int16_t last = rebuild(c.edit_mode, c.source_mode, c.files, new_file);
  EXPECT_EQ(list_fixture::paths(last), c.expected_paths);
  EXPECT_EQ(list_fixture::names(last), c.expected_names);
}

// The new-file entry stays when edit_mode is 1 and the source is a directory (0 or 1); loading
// drops it, and so does a drive search (2) even in edit mode. If that leaves nothing, one blank
// entry fills slot 0, so a finished list is never empty and last is 0, not -1. In an empty
// directory in edit mode the new-file entry stands alone and no blank is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinishByMode,
    testing::Values(ModeCase{"load_current_dir_empty_is_blank_entry", 0, 0, {}, {BLANK}, {BLANK}},
                    ModeCase{"load_typed_dir_empty_is_blank_entry", 0, 1, {}, {BLANK}, {BLANK}},
                    ModeCase{"load_drives_empty_is_blank_entry", 0, 2, {}, {BLANK}, {BLANK}},
                    ModeCase{"edit_drives_empty_is_blank_entry", 1, 2, {}, {BLANK}, {BLANK}},
                    ModeCase{"edit_current_dir_empty_is_new_file_alone", 1, 0, {}, {"\\" + NEW_FILE}, {NEW_FILE}},
                    ModeCase{"edit_typed_dir_empty_is_new_file_alone", 1, 1, {}, {"A:\\W\\\\" + NEW_FILE}, {NEW_FILE}},
                    ModeCase{
                        "load_current_dir_drops_new_file", 0, 0, {"B.LG", "A.LG"}, {"A.LG", "B.LG"}, {"A.LG", "B.LG"}},
                    ModeCase{"load_typed_dir_drops_new_file",
                             0,
                             1,
                             {"A:\\W\\B.LG", "A:\\W\\A.LG"},
                             {"A:\\W\\A.LG", "A:\\W\\B.LG"},
                             {"A.LG", "B.LG"}},
                    ModeCase{"edit_drives_drops_new_file",
                             1,
                             2,
                             {"C:\\X\\B.LG", "A:\\A.LG"},
                             {"A:\\A.LG", "C:\\X\\B.LG"},
                             {"A.LG", "B.LG"}},
                    ModeCase{"edit_current_dir_keeps_new_file_first",
                             1,
                             0,
                             {"B.LG", "A.LG"},
                             {"\\" + NEW_FILE, "A.LG", "B.LG"},
                             {NEW_FILE, "A.LG", "B.LG"}},
                    ModeCase{"edit_typed_dir_keeps_new_file_first",
                             1,
                             1,
                             {"A:\\W\\A.LG"},
                             {"A:\\W\\\\" + NEW_FILE, "A:\\W\\A.LG"},
                             {NEW_FILE, "A.LG"}}),
    [](const testing::TestParamInfo<ModeCase>& row) { return std::string(row.param.what); });

TEST(DisplayName, IsTheTextAfterTheLastSeparator) {
  struct Row {
    const char* what;
    std::string path;
    std::string name;
  };
  // A backslash, a slash or a drive colon ends the directory part, but a 5C that is the second
  // byte of a double-byte character does not: a plain byte search for the last backslash would cut
  // inside ソ. A path that ends in a separator gives an empty name and is still listed.
  const Row rows[] = {
      {"bare_name", "TURTLE.LG", "TURTLE.LG"},
      {"backslashes", "A:\\LOGO\\WORK\\TURTLE.LG", "TURTLE.LG"},
      {"drive_colon", "A:TURTLE.LG", "TURTLE.LG"},
      {"slashes", "A:\\LOGO/SUB/T.LG", "T.LG"},
      {"line_feed_cut", "A:\\LOGO\\T.LG\n", "T.LG"},
      {"new_file_of_current_dir", "\\" + NEW_FILE, NEW_FILE},
      {"trail_byte_5c_is_no_separator", "A:\\" + SO + "FT\\" + SO + ".LG", SO + ".LG"},
      {"directory_only", "A:\\LOGO\\", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    start_without_list();
    int16_t last = rebuild(0, 2, {row.path}, NEW_FILE);
    ASSERT_EQ(last, 0);
    EXPECT_EQ(g_state.entry_names[0], row.name);
    // The path stays as it was collected, even in the row whose line feed is cut from the name.
    EXPECT_EQ(g_state.entry_paths[0], row.path);
  }
}

TEST(ListableName, LeavesOutTheFiveSystemFilesOnly) {
  struct Row {
    const char* name;
    int16_t listed;
  };
  // The match is exact and respects case: a longer name, a lower-case one, another extension or
  // none makes the file listable again. The empty name is listed too.
  const Row rows[] = {
      {"STARTUP.LG", 0}, {"BASIC.LG", 0},    {"NORMAL.LG", 0}, {"ADVANCED.LG", 0}, {"TITLE.DAT", 0}, {"STARTUP2.LG", 1},
      {"startup.lg", 1}, {"STARTUP.LGX", 1}, {"STARTUP", 1},   {"TITLE.LG", 1},    {"TURTLE.LG", 1}, {"", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_listable_name(row.name), row.listed);
  }
}

TEST(FreeEntries, ReleasesTheStartStateAndLeavesNothingBehind) {
  start_without_list();
  // The start state is a real allocation with one null slot, so the array has to exist before slot
  // 0 is read.
  ASSERT_NE(g_state.entry_paths, nullptr);
  EXPECT_EQ(g_state.entry_paths[0], nullptr);
  // An index of -1 means no entries to release, just the arrays themselves. The pointers must come
  // back null and the slot count 0, since start_without_list() decides by that count whether there
  // is a list to free.
  free_entries(-1);
  EXPECT_EQ(g_state.entry_paths, nullptr);
  EXPECT_EQ(g_state.entry_names, nullptr);
  EXPECT_EQ(g_state.entry_slots, 0);

  // A list after it, and a second rebuild over that list.
  allocate_entry_arrays(0);
  int16_t last = rebuild(1, 0, {"B.LG", "A.LG"}, new_file_path(""));
  // Passes on the last index of the first list (2: new file, A, B), so that its three entries are
  // released before the new arrays are made.
  last = rebuild(0, 0, {"C.LG"}, new_file_path(""), last);
  EXPECT_EQ(list_fixture::paths(last), (Texts{"C.LG"}));
  // Slots are counted at allocation: one file plus the new-file entry makes two. Dropping that
  // entry on loading lowers last to 0 but does not shrink the arrays.
  EXPECT_EQ(g_state.entry_slots, 2);
}

TEST(ListCap, CountingStopsAtTheMostALastIndexCanReach) {
  struct Row {
    int16_t count;
    int16_t room;
  };
  // With 32766 files counted one more fits, and the count becomes 32767, the largest int16_t.
  // Those files take slots 0 to 32766 and leave slot 32767 for the new-file entry, so the last
  // index still fits its type.
  const Row rows[] = {{0, 1}, {1, 1}, {32766, 1}, {32767, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ(list_has_room(row.count), row.room);
  }
}

TEST(ListCap, CollectingStoresOnlyIntoTheCountedFileSlots) {
  start_without_list();
  free_entries(-1);
  // A last index of 3 gives four slots: 0 to 2 for files and 3 for the new-file entry.
  allocate_entry_arrays(3);
  struct Row {
    int16_t slot;
    int16_t file_slot;
    int16_t stored;
  };
  // Slot 3 is the new-file entry's: no file goes there, the marker may.
  const Row rows[] = {{-1, 0, 0}, {0, 1, 1}, {2, 1, 1}, {3, 0, 1}, {4, 0, 0}, {32767, 0, 0}};
  // Slots outside the arrays, -1 and 4 among them, are refused by both calls, and the refused
  // store reports 0 instead of writing.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    EXPECT_EQ(file_slot_free(row.slot), row.file_slot);
    EXPECT_EQ(store_entry_path(row.slot, "X.LG"), row.stored);
  }
}

// Files can come and go between the counting and the collecting scan of a
// long drive search; the list must stay within its arrays and hold no hole.
TEST(ListCap, DirectoryChangedBetweenTheScans) {
  struct Row {
    const char* what;
    int16_t edit_mode;
    // What the first scan saw. It sets the size of the arrays, whatever the second scan then
    // finds.
    int16_t counted;
    Texts collected;
    Texts expected_paths;
  };
  // In gained_files_edit, counting 2 gives slots 0 to 2: D and C are stored, B and A find no file
  // slot, and the new-file entry takes slot 2. In lost_files_edit, counting 3 gives slots 0 to 3:
  // B goes to 0, the new-file entry to 1, and 2 and 3 stay null, so finishing has to bring last
  // down from 3 to 1.
  const Row rows[] = {
      {"gained_files_edit", 1, 2, {"D.LG", "C.LG", "B.LG", "A.LG"}, {"\\" + NEW_FILE, "C.LG", "D.LG"}},
      {"gained_files_load", 0, 2, {"D.LG", "C.LG", "B.LG"}, {"C.LG", "D.LG"}},
      {"lost_files_edit", 1, 3, {"B.LG"}, {"\\" + NEW_FILE, "B.LG"}},
      {"lost_files_load", 0, 3, {"B.LG"}, {"B.LG"}},
      {"lost_every_file_load", 0, 3, {}, {BLANK}},
      {"lost_every_file_edit", 1, 3, {}, {"\\" + NEW_FILE}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    start_without_list();
    // The steps of rebuild() by hand, because it takes its count from the same files it collects.
    g_state.edit_mode = row.edit_mode;
    g_state.source_mode = SOURCE_START_DIRECTORY;
    free_entries(-1);
    int16_t last = row.counted;
    allocate_entry_arrays(last);
    int16_t slot = 0;
    for (const std::string& file : row.collected) {
      // The slot moves on only after a file is accepted, so when the arrays are full it stays at
      // the slot reserved for the new-file entry.
      if (file_slot_free(slot)) store_entry_path(slot++, file.c_str());
    }
    store_entry_path(slot, new_file_path("").c_str());
    finish_entry_list(&last);
    EXPECT_EQ(list_fixture::paths(last), row.expected_paths);
    EXPECT_EQ(list_fixture::names(last).size(), row.expected_paths.size());
  }
}

// More files than a list can take (a drive search over a huge tree): the
// first MAX_LIST_ENTRIES found are listed, and the full list sorts. The sift
// steps of its lower half pass child indexes beyond 32767.
// A cut list says how many files were left out, on the screen once before
// it is shown and in a note for standard error; the next list that is not
// cut says nothing.
TEST(ListCap, ACutListTellsHowManyWereLeftOutOnce) {
  start_without_list();
  test_platform::use_test_console();
  test_platform::reset_keyboard();
  // Starts from no notes, so that the size checked below counts this test's alone.
  closing_notes_clear();
  Texts files;
  for (int i = 0; i < MAX_LIST_ENTRIES + 5000; ++i) files.push_back(numbered_path(i));
  // Queued before the rebuild, which waits for a key after drawing its notice.
  test_platform::push_keys({scan::enter});
  int16_t last = rebuild(0, 0, files, "");
  // 37767 files are offered and 32767 kept, in slots 0 to 32766; loading leaves no new-file entry
  // on top.
  EXPECT_EQ(last, MAX_LIST_ENTRIES - 1);
  EXPECT_EQ(test_platform::pending_input(), 0u) << "the notice waits for a key";
  EXPECT_NE(test_platform::screen().text_utf8(0, 0, 80).find(
                "【最初の 32767 個だけを表示します（残り 5000 個は表示しません）】"),
            std::string::npos)
      << test_platform::screen().text_utf8(0, 0, 80);
  ASSERT_EQ(closing_notes().size(), 1u);
  EXPECT_EQ(closing_notes()[0], "the list holds only the first 32,767 files found; 5,000 files were left out");

  // Empties the recorded output, so that anything captured afterwards comes from the second, uncut
  // rebuild.
  test_platform::clear_bytes();
  last = rebuild(0, 0, {numbered_path(1), numbered_path(2)}, "", last);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(test_platform::bytes(), "");
  // Still the note of the first list: the uncut one neither adds a note nor takes the old one
  // away.
  EXPECT_EQ(closing_notes().size(), 1u);
  closing_notes_clear();
}

TEST(ListCap, FullListKeepsTheFirstFilesFoundAndSorts) {
  auto path_of_file = [](int i) {
    char path[32];
    std::snprintf(path, sizeof path, "A:\\T\\%05d.LG", i);
    return std::string(path);
  };
  start_without_list();
  // The cut list's notice is drawn on the tests' console.
  test_platform::use_test_console();
  test_platform::reset_keyboard();
  Texts files;
  const int found = MAX_LIST_ENTRIES + 5000;
  // Found from the highest number down, so the sort has to turn the whole list round. The files
  // kept are 37766 down to 5000; 4999 to 0 are cut, although they would sort first.
  for (int i = found - 1; i >= 0; --i) files.push_back(path_of_file(i));
  int16_t last = rebuild(1, 1, files, new_file_path("A:\\T\\"));
  // One more than in a loaded list: the new-file entry takes slot 0 and the files fill 1 to 32767.
  ASSERT_EQ(last, MAX_LIST_ENTRIES);
  EXPECT_STREQ(g_state.entry_names[0], NEW_FILE_TEXT);
  int wrong = 0;
  // The index is an int because last is 32767: an int16_t could never exceed it and the loop would
  // not end. It stops after five wrong entries to keep a failure readable.
  for (int i = 1; i <= last && wrong < 5; ++i) {
    // Entry 1 is file 37767 - 32767 + 1 - 1 = 5000, and entry 32767 is file 37766.
    std::string expected = path_of_file(found - MAX_LIST_ENTRIES + i - 1);
    if (g_state.entry_paths[i] != expected ||
        std::strcmp(g_state.entry_names[i], file_name_part(expected.c_str())) != 0) {
      ADD_FAILURE() << "entry " << i << " is " << g_state.entry_paths[i] << ", expected " << expected;
      ++wrong;
    }
  }
}

}  // namespace
