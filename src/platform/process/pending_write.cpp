/*
 * Holds the state of the writes under way in plain flags and one fixed buffer, which a signal
 * handler can read at any moment; once a commit is noted, nothing here takes it back.
 */
#include "platform/process/pending_write.h"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// Prebuilt: a handler may neither allocate nor wait.
char g_name[PATH_MAX];
volatile sig_atomic_t g_named = 0;
volatile sig_atomic_t g_committed = 0;
volatile sig_atomic_t g_output_open = 0;
volatile sig_atomic_t g_output_commit_next = 0;

}  // namespace

bool pending_write_named(const char* host_path) {
  // Lowered until the copy is complete, so that a handler coming in meanwhile finds no name rather
  // than half of one.
  g_named = 0;
  const size_t length = std::strlen(host_path);
  // The closing NUL needs room too: PATH_MAX - 1 bytes fit, PATH_MAX do not.
  if (length >= sizeof g_name) return false;
  std::memcpy(g_name, host_path, length + 1);
  g_named = 1;
  return true;
}

void pending_write_unnamed() { g_named = 0; }

void pending_write_committed() {
  // An unmarked commit leaves a promised output open, so pending_write_work_done stays false after
  // it.
  if (g_output_commit_next) {
    g_output_commit_next = 0;
    g_output_open = 0;
  }
  g_committed = 1;
}

bool pending_write_was_committed() { return g_committed != 0; }

void pending_write_output_promised() { g_output_open = 1; }

void pending_write_next_commit_is_output() { g_output_commit_next = 1; }

void pending_write_output_done() {
  g_output_commit_next = 0;
  g_output_open = 0;
}

bool pending_write_work_done() { return g_committed != 0 && g_output_open == 0; }

bool pending_write_on_ending_signal() {
  // After a commit a name still set is left alone: the run goes on and finishes that file itself.
  if (g_committed) return true;
  if (g_named) {
    g_named = 0;
    ::unlink(g_name);
  }
  return false;
}
