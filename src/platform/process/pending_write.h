// What an ending signal finds of the files being written: a temporary name
// to remove before the program ends, or the hand-over file committed, after
// which the run is to finish its shut-down. A promised output (the picked
// path) keeps that promise open until it is complete: so a status of 0
// means that every new file is in place, and 128 + n that a signal came
// before the last of them was.
#pragma once

// The host path of the temporary file while it has a name; false (and no
// name kept) when the path does not fit the prebuilt room.
bool pending_write_named(const char* host_path);
// The temporary file has no name (any more).
void pending_write_unnamed();
// A written file took its place: the work of the run is done, unless an
// output was promised and this commit is not it.
void pending_write_committed();
bool pending_write_was_committed();
// One more output is promised after the hand-over file; the next commit
// marked as it (or pending_write_output_done) completes it.
void pending_write_output_promised();
void pending_write_next_commit_is_output();
void pending_write_output_done();

// For the handlers of ending signals (async-signal-safe): removes the named
// temporary file; true when the work of the run is done and the run is to
// go on to its end.
bool pending_write_on_ending_signal();
