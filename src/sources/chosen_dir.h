// The specified-directory source: a directory typed at the f･2 prompt, or
// given on the command line or in the hand-over file.
#pragma once

#include <cstdint>

// The typed line and the candidate path built from it.
inline constexpr int DIRECTORY_LINE_SIZE = 128;
// Limits of a typed directory text, in bytes.
inline constexpr int DIRECTORY_NAME_LIMIT = 8;
inline constexpr int DIRECTORY_EXTENSION_LIMIT = 3;
inline constexpr int DIRECTORY_TEXT_LIMIT = 64;

// Results of build_candidate_path.
inline constexpr int16_t CANDIDATE_GOOD = 0;
// A relative text while the drive search is the source.
inline constexpr int16_t CANDIDATE_RELATIVE = 1;
// No directory can be made current from it: its drive has no directory to
// read, or the path has no drive or is longer than a list directory holds.
inline constexpr int16_t CANDIDATE_UNUSABLE = 2;

// saved: the directory text, or null to prompt for one. Returns the new
// current_index (also stored through current_index).
int16_t list_directory(const char* saved, int16_t* current_index, int16_t* page_last_slot, int16_t* last_index,
                       const char* highlighted_path);
// Results of check_directory_syntax.
inline constexpr int16_t SYNTAX_GOOD = 0;
inline constexpr int16_t SYNTAX_NAME_TOO_LONG = 1;       // a name above 8 bytes
inline constexpr int16_t SYNTAX_EXTENSION_TOO_LONG = 2;  // an extension above 3
inline constexpr int16_t SYNTAX_TEXT_TOO_LONG = 3;       // a text above 64 bytes
// On SYNTAX_TEXT_TOO_LONG the text is cut to its first 64 bytes and "..."
// (text must lie in a buffer of at least 68 bytes).
int16_t check_directory_syntax(char* text);
// Cuts out every directory name followed by a parent reference (two dots).
// path lies in a buffer of DIRECTORY_LINE_SIZE bytes.
void collapse_parent_refs(char* path);
// The full path that the directory text names, from the source mode, the
// drive of list_dir or drive_spec, and the drives' current directories,
// into candidate (DIRECTORY_LINE_SIZE bytes). On CANDIDATE_UNUSABLE,
// candidate holds as much of it as can be shown.
int16_t build_candidate_path(const char* text, char* candidate);
