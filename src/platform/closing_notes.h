// Lines for standard error once the screen is closed: whatever the run did
// otherwise than the user may have meant (an argument left unused, a
// hand-over file not written, a list or catalogue cut short), and what
// stopped it (the catalogue's bad lines, the hand-over file, memory), told
// in English where the shell's user reads it, after the screen that would
// hide it.
#pragma once

#include <cstdint>

// Why an argument was not used.
enum class IgnoredArgument : int16_t {
  switch_not_last,  // the edit switch counts only as the last argument
  extra_directory,  // a directory is taken only when it is the one argument
};

// The texts are Shift-JIS, as the system holds them.
void note_ignored_argument(const char* argument, IgnoredArgument why);
// error: errno as the failed write left it (0 when it set none).
void note_unwritten_file(const char* dos_path, int error);
void note_list_cut(int32_t kept, int32_t left_out);
void note_catalogue_cut(const char* dos_path, int32_t kept, int32_t left_out);
// The catalogue stops the run: line_number (from 1) has no blank between
// the file name and the comment. The lines of one catalogue make one note.
void note_catalogue_line_without_separator(const char* dos_path, int32_t line_number);
