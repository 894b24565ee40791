// The picked file for the program's caller (-p FILE): once a run ends after
// RETURN, the host path of the file handed over and a line feed (a NUL with
// -0), written to FILE or to standard output; a run that ends without a
// pick writes nothing and ends with 130. While standard output carries the
// choice, the screen and the keys use the controlling terminal.
#pragma once

#include <string>

// RETURN is about to hand dos_path over in the hand-over file (a name of
// blanks picks nothing). Without -p nothing comes of it.
void pick_hand_over(const char* dos_path);

// Platform side (not for the system's code) ---------------------------------

// -p FILE was given; "-" is standard output. FILE is a host path, its
// bytes as the command line held them.
void pick_set_target(const std::string& target);
bool pick_requested();
// What ends the path: '\n', or '\0' for -0.
void pick_set_terminator(char terminator);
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
