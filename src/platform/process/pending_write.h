// What an ending signal finds of the files being written: a temporary name
// to remove before the program ends, or the hand-over file committed, after
// which the run is to finish its shut-down, a promised output (the picked
// path) included: so a status of 0 means that every new file is in place,
// and 128 + n that a signal came before the first of them was and none is.
#pragma once

// The host path of the temporary file while it has a name; false (and no
// name kept) when the path does not fit the prebuilt room.
bool pending_write_named(const char* host_path);
// The temporary file has no name (any more).
void pending_write_unnamed();
// A written file took its place: from here on the run finishes.
void pending_write_committed();
bool pending_write_was_committed();
// One more output is promised after the hand-over file; the next commit
// marked as it (or pending_write_output_done) completes it. Until then the
// work of the run is not done.
void pending_write_output_promised();
void pending_write_next_commit_is_output();
void pending_write_output_done();

// For the handlers of ending signals (async-signal-safe): removes the named
// temporary file; true when a file was committed and the run is to go on to
// its end.
bool pending_write_on_ending_signal();
// Every file committed and every promised output out: nothing is left for
// the run to do but give the terminal back (async-signal-safe).
bool pending_write_work_done();
