// The picked file's delivery to the program's caller, as the platform sets
// it up from the command line and makes it at the exit.
#pragma once

#include <string>

// -p FILE was given; "-" is standard output. FILE is a host path, its
// bytes as the command line held them.
void pick_set_target(const std::string& target);
bool pick_requested();
// What ends the path: '\n', or '\0' for -0.
void pick_set_terminator(char terminator);
// With -p -: false, with one line in *error, when standard output is closed
// or not open for writing (nothing could be delivered there).
bool pick_output_open(std::string* error);
// -p -, or -p while standard output is no terminal: the screen and the
// keys have to move to the controlling terminal.
bool pick_needs_terminal();
// Opens /dev/tty as standard input and output; the old standard output is
// kept for "-p -". False, with one line in *error, without a controlling
// terminal.
bool pick_take_terminal(std::string* error);
// At the end of the run, once the terminal is given back: when the run
// ends with status 0 after a hand-over, writes the host path (on a
// terminal with its control bytes escaped, as $'...'). Returns the status
// to end with: as given; 130 with -p after no pick; or 2 after one line on
// standard error when the path could not be found or written (FILE is then
// left as it was).
int pick_deliver(int status);
// At start: what killed runs left beside FILE goes, as in the start
// directory.
void pick_clear_leftovers();
