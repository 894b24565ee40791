// The command line and PIKOTLIB: which run the arguments make (load or
// edit, which first source, which directory) and where TITLE.DAT is read.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "common/text.h"
#include "control/main_driver.h"

namespace {

// One row of the argument table: the words typed and the source recorded earlier go in, and the
// remaining fields are what take_edit_switch and take_directory_argument must leave behind between
// them.
struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;  // after the program name
  int16_t recorded_mode;          // source_mode from the hand-over file
  // 1 only where the last argument is /E or -E, in capitals or not. With {"-e", "a:\\logo"} the
  // switch comes first, so the run stays in load mode.
  int16_t edit_mode;
  const char* verb;
  int16_t source_mode;
  // True where exactly one argument remains once a closing switch is set aside, and that argument
  // is not ".". Rows with false skip saved_text and expect an empty list_dir.
  bool has_directory;
  std::string saved_text;  // the directory argument handed to the source
  std::string list_dir;
};

// Must stay above ARGUMENT_CASES: both are built at start-up in the order they are defined, and
// the table copies this string.
const std::string LONG_NAME(100, 'w');

// The 75-letter row marks the limit of list_dir: 3 + 75 + 1 characters and the NUL make 80 bytes.
// The 100-letter row loses its closing backslash to the cut.
const ArgumentCase ARGUMENT_CASES[] = {
    {"no arguments", {}, 0, 0, "load", 0, false, "", ""},
    {"no arguments keep the recorded source", {}, 2, 0, "load", 2, false, "", ""},
    {"/E alone", {"/E"}, 0, 1, "edit", 0, false, "", ""},
    {"-E alone", {"-E"}, 0, 1, "edit", 0, false, "", ""},
    {"/e alone", {"/e"}, 0, 1, "edit", 0, false, "", ""},
    {"-e alone", {"-e"}, 1, 1, "edit", 1, false, "", ""},
    // Without a drive: rooted on the start drive, relative from the start directory.
    {"/EX is a rooted directory", {"/EX"}, 0, 0, "load", 1, true, "A:\\ex\\", "A:\\ex\\"},
    {"E is a relative directory", {"E"}, 0, 0, "load", 1, true, "A:\\logo\\e\\", "A:\\logo\\e\\"},
    {"directory then switch", {"a:\\logo", "-e"}, 0, 1, "edit", 1, true, "a:\\logo\\", "A:\\logo\\"},
    {"switch then directory", {"-e", "a:\\logo"}, 2, 0, "load", 2, false, "", ""},
    {"slashes and capitals", {"A:/LOGO/Work"}, 0, 0, "load", 1, true, "a:\\logo\\work\\", "A:\\logo\\work\\"},
    {"closing backslash kept single", {"a:\\logo\\"}, 0, 0, "load", 1, true, "a:\\logo\\", "A:\\logo\\"},
    // アイ: trail bytes 0x41 and 0x43 are no capitals.
    {"double-byte characters stay whole",
     {"A:\\\x83\x41\x83\x43"},
     0,
     0,
     "load",
     1,
     true,
     "a:\\\x83\x41\x83\x43\\",
     "A:\\\x83\x41\x83\x43\\"},
    {"dot lists the start directory", {"."}, 1, 0, "load", 0, false, "", ""},
    {"dot in edit mode", {".", "/e"}, 2, 1, "edit", 0, false, "", ""},
    {"three arguments take no directory", {"a:\\x", "b:\\y", "-e"}, 1, 1, "edit", 1, false, "", ""},
    {"two arguments in load mode", {"a:\\x", "b:\\y"}, 0, 0, "load", 0, false, "", ""},
    {"relative directory", {"work"}, 0, 0, "load", 1, true, "A:\\logo\\work\\", "A:\\logo\\work\\"},
    {"relative with parent", {"../games"}, 0, 0, "load", 1, true, "A:\\logo\\..\\games\\", "A:\\logo\\..\\games\\"},
    {"relative too long to complete is left alone",
     {std::string(121, 'r')},
     0,
     0,
     "load",
     1,
     true,
     std::string(121, 'r') + "\\",
     "R" + std::string(PATH_SIZE - 2, 'r')},
    // Too long for list_dir: the source gets the whole text, a directory
    // that cannot be made current, and list_dir stays within its buffer.
    {"argument too long for list_dir",
     {"a:\\" + LONG_NAME},
     0,
     0,
     "load",
     1,
     true,
     "a:\\" + LONG_NAME + "\\",
     ("A:\\" + LONG_NAME).substr(0, PATH_SIZE - 1)},
    {"argument longer than a line",
     {"a:\\" + std::string(300, 'q')},
     0,
     0,
     "load",
     1,
     true,
     "a:\\" + std::string(LINE_SIZE - 4, 'q'),
     "A:\\" + std::string(PATH_SIZE - 4, 'q')},
    {"longest argument that fits",
     {"a:\\" + std::string(75, 'z')},
     0,
     0,
     "load",
     1,
     true,
     "a:\\" + std::string(75, 'z') + "\\",
     "A:\\" + std::string(75, 'z') + "\\"},
};

TEST(CommandLine, ArgumentsChooseModeAndFirstSource) {
  for (const ArgumentCase& row : ARGUMENT_CASES) {
    SCOPED_TRACE(row.name);
    reset_global_state();
    std::vector<std::string> words = {"pikosel"};
    words.insert(words.end(), row.args.begin(), row.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not grow or change once argv is
    // filled.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Counted from words, because argv also holds the closing null pointer.
    int argc = static_cast<int>(words.size());
    DriverVars vars{};

    take_edit_switch(argc, argv.data(), &vars);
    // Set between the two calls, so that take_directory_argument meets a recorded source and
    // either keeps it or replaces it; "." for instance turns a recorded 1 into 0.
    g_state.source_mode = row.recorded_mode;
    copy_text(g_state.start_drive, "A:");
    copy_text(g_state.start_dir, "A:\\logo\\");
    take_directory_argument(argc, argv.data(), &vars);

    EXPECT_EQ(g_state.edit_mode, row.edit_mode);
    EXPECT_STREQ(vars.verb, row.verb);
    EXPECT_EQ(g_state.source_mode, row.source_mode);
    EXPECT_EQ(vars.has_directory_argument, row.has_directory);
    if (row.has_directory) {
      EXPECT_EQ(std::string(vars.directory_argument), row.saved_text);
      EXPECT_EQ(std::string(g_state.list_dir), row.list_dir);
    } else {
      EXPECT_STREQ(g_state.list_dir, "");
    }
  }
}

struct CataloguePathCase {
  const char* name;
  // Unset and empty are separate inputs, a null pointer and "", though both must give plain
  // TITLE.DAT.
  std::optional<std::string> pikotlib;  // none: unset
  int16_t result;
  // Checked on failure too: a result of -1 comes with an empty string, not with a cut path.
  std::string path;
};

// 69 bytes, the 10 of \TITLE.DAT and the NUL make 80. One more byte fits only if it is itself the
// separator. Defined before the table that copies it.
const std::string SIXTY_NINE(69, 'd');

const CataloguePathCase CATALOGUE_CASES[] = {
    {"unset", std::nullopt, 0, "TITLE.DAT"},
    {"empty", "", 0, "TITLE.DAT"},
    {"directory without separator", "A:\\LOGO", 0, "A:\\LOGO\\TITLE.DAT"},
    {"directory with backslash", "A:\\LOGO\\", 0, "A:\\LOGO\\TITLE.DAT"},
    {"slashes are kept", "A:/LOGO/", 0, "A:/LOGO/TITLE.DAT"},
    {"drive alone", "A:", 0, "A:\\TITLE.DAT"},
    // The last byte 0x5C of 表 is part of the character, no separator.
    {"directory ending in a trail byte 0x5C", "A:\\\x95\x5c", 0, "A:\\\x95\x5c\\TITLE.DAT"},
    {"69 bytes fill the buffer", SIXTY_NINE, 0, SIXTY_NINE + "\\TITLE.DAT"},
    {"70 bytes ending in a separator fit", SIXTY_NINE + "\\", 0, SIXTY_NINE + "\\TITLE.DAT"},
    {"70 bytes without separator", SIXTY_NINE + "e", -1, ""},
    {"71 bytes ending in a separator", SIXTY_NINE + "e/", -1, ""},
    {"far too long", std::string(500, 'x'), -1, ""},
};

TEST(CommandLine, PikotlibGivesCataloguePath) {
  for (const CataloguePathCase& row : CATALOGUE_CASES) {
    SCOPED_TRACE(row.name);
    // The 16 bytes past PATH_SIZE belong to the test; a write beyond the size the function may use
    // lands there and changes the guard.
    char path[PATH_SIZE + 16];
    std::string guard(16, '#');
    std::copy(guard.begin(), guard.end(), path + PATH_SIZE);

    EXPECT_EQ(build_catalogue_path(row.pikotlib ? row.pikotlib->c_str() : nullptr, path), row.result);
    EXPECT_EQ(std::string(path), row.path);
    // Compared by length, since the guard has no NUL of its own.
    EXPECT_EQ(std::string(path + PATH_SIZE, 16), guard);
  }
}

}  // namespace
