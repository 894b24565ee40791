// The side pane's look into a file: its facts (stat) and its first bytes,
// read away from the program's thread so that a file that never answers
// (a FIFO, a network drive gone quiet) never holds the keys up.
//
// One reader thread takes the newest request and has a child process do
// the reading: a read stuck in the kernel then holds only that child, which
// is killed and left behind when the request is dropped, so the thread can
// always be joined and the program can always end. The thread allocates
// nothing, never prints, never touches the console and never ends the
// program: what fails (fork, pipe, stat, open, read) comes back as an errno
// in the answer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// At most this much of a file is read.
inline constexpr size_t PANE_READ_LIMIT = 8192;

enum class PaneReadStage : uint8_t {
  waiting,  // nothing known yet
  facts,    // stat answered (or failed); the bytes are still to come
  done,     // everything there is to know
};

struct PaneReadAnswer {
  uint64_t request = 0;  // the request it answers
  PaneReadStage stage = PaneReadStage::waiting;
  int stat_error = 0;  // errno of stat, 0 when the facts hold
  mode_t mode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // seconds since the epoch
  int read_error = 0;    // errno of open or read (or of the reading itself), 0 when the bytes hold
  bool whole = false;    // the file ended within the bytes read
  size_t length = 0;
  char bytes[PANE_READ_LIMIT] = {};
};

// Starts reading host_path for request (a number larger than any before);
// a read not yet done is dropped.
void pane_read_start(uint64_t request, const std::string& host_path);
// Waits until the answer of request is done, at most timeout; true when it is.
bool pane_read_wait(uint64_t request, std::chrono::milliseconds timeout);
// The answer so far of the newest request.
void pane_read_answer(PaneReadAnswer* answer);
// Every way out of the program, before the exit handlers: a read under way
// is dropped and the thread joined. Later starts read nothing.
void pane_read_stop();

// Children whose read was dropped and that have not ended: at most this
// many are left waiting on the kernel before a new read is refused.
inline constexpr int PANE_STUCK_READS = 4;
