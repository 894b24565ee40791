// What an ending signal finds of the file being written: a temporary name
// to remove before the program ends, or a write already committed, after
// which the run is to finish its shut-down. So a status of 0 means that
// the new file is in place, and 128 + n that the old one is.
#pragma once

// The host path of the temporary file while it has a name; false (and no
// name kept) when the path does not fit the prebuilt room.
bool pending_write_named(const char* host_path);
// The temporary file has no name (any more).
void pending_write_unnamed();
// A written file took its place: the work of the run is done.
void pending_write_committed();
bool pending_write_was_committed();
// Nothing named and nothing committed, as at the start of a run: for code
// that runs several writes as separate runs in one process (the tests).
void pending_write_reset();

// For the handlers of ending signals (async-signal-safe): removes the named
// temporary file; true when a write was committed and the run is to go on
// to its end.
bool pending_write_on_ending_signal();
