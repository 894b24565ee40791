// The picker's resume record: a -p run neither reads nor writes TEMP.$$$
// (unless --hand-over is given), and keeps the source and location it
// listed last under $XDG_STATE_HOME/pikosel/ (~/.local/state/pikosel/), one
// record per start directory, in TEMP.$$$'s own form, written all or
// nothing. The system reads and writes its hand-over file as ever: the DOS
// layer keeps that file at the record's place.
#pragma once

#include <string>

// The state directory: $XDG_STATE_HOME/pikosel, else
// $HOME/.local/state/pikosel; a value that is not an absolute path counts
// as unset. Empty, with *why, when neither names one.
std::string resume_state_directory(const char* xdg_state_home, const char* home, std::string* why);
// The record's file name for a host start directory: its last part as far
// as it is plain, and a hash of the whole path ("week1-0123456789abcdef").
std::string resume_record_name(const std::string& host_start_dir);
// From the environment and the host current directory (the start
// directory): the start directory's TEMP.$$$ kept as its record. What
// cannot be read or kept there is told after the run as a closing note.
void resume_record_set_up();
