// The entry point, start-up, key loop and shut-down.
#pragma once

#include <cstdint>

#include "common/state.h"
#include "filelist/jump.h"

// Runs the selector; ends through dos_exit (status 0, or 1 on a fatal stop).
int pikosel_main(int argc, char** argv);

// Fills start_drive and start_dir from the current drive and directory.
void capture_start_directory();

// The driver's own variables, alive for the whole run.
struct DriverVars {
  int16_t current_index;           // the highlighted entry
  int16_t page_last_slot;          // slot of the last entry on the page; -1 without a list
  int16_t last_index;              // index of the last entry; -1 = no list
  char verb[5];                    // "load" or "edit": the command of the startup procedure
  char catalogue_path[PATH_SIZE];  // TITLE.DAT; empty when PIKOTLIB cannot name one
  char hand_over_path[PATH_SIZE];  // start_dir + "TEMP.$$$"
  char picked_path[LINE_SIZE];     // saved text of the hand-over file, later the picked path
  // The normalised directory argument. It holds more than a path so that an
  // argument too long for list_dir reaches the specified-directory source
  // whole, as a directory that cannot be made current, never cut into
  // another one.
  char directory_argument[LINE_SIZE];
  bool has_directory_argument;  // a directory argument was taken (not ".")
  int16_t pointed_slot;         // the slot of the page a click pointed at
  JumpText jump;                // the characters typed to jump to a name
  int16_t jump_index;           // the entry the last of them reached; NO_JUMP when none matched
};

// How the key loop ended.
enum class RunEnd {
  pick,             // RETURN: the record and the startup procedure
  leave,            // ESC with a hand-over file and a list: the record alone
  leave_unwritten,  // ESC that writes nothing
};

// Builds TITLE.DAT's path from PIKOTLIB's value (null when unset) into out
// (PATH_SIZE bytes). A value that leaves no room gives the empty text, a
// catalogue that does not exist: 0 when built, -1 when too long.
int16_t build_catalogue_path(const char* pikotlib, char* out);
// Start-up step 8: verb and edit_mode from the last argument.
void take_edit_switch(int argc, char** argv, DriverVars* vars);
// Start-up step 11: the directory argument, when the count of arguments
// makes one; it sets source_mode and list_dir.
void take_directory_argument(int argc, char** argv, DriverVars* vars);
// Start-up steps 1 to 15: ends with the first list built, or with none.
void start_up(int argc, char** argv, DriverVars* vars);
// The key loop: returns once RETURN or ESC ends the run.
RunEnd run_key_loop(DriverVars* vars);
// Writes the hand-over file as end asks (a failure is a fatal stop), then
// puts the console, the function keys and the start directory back.
[[noreturn]] void finish_run(const DriverVars& vars, RunEnd end);
