// The exit of the DOS process: where the workers, the console, the terminal
// mode, the closing notes and the picked file all end.
#include "platform/exit.h"

#include <cstdlib>

#include "platform/closing_notes_output.h"
#include "platform/console/console_wiring.h"
#include "platform/console/terminal_write.h"
#include "platform/dos/dos_helpers.h"
#include "platform/exit_hook.h"
#include "platform/pane_reader.h"
#include "platform/pick_output.h"
#include "platform/process/terminal_mode.h"

namespace {
void (*g_exit_hook)(int status) = nullptr;
}  // namespace

void dos_set_exit_hook(void (*hook)(int status)) { g_exit_hook = hook; }

namespace {
// The system's status of a fatal stop, which ends on a message.
constexpr int FATAL_STOP_STATUS = 1;
}  // namespace

void dos_exit(int status) {
  if (g_exit_hook != nullptr) g_exit_hook(status);
  // From here a terminal that does not read holds the exit a second at most.
  way_out_begin();
  // The exit handlers tear down what the workers read: none may run on.
  stop_dos_workers();
  pane_read_stop();
  console_close(status == FATAL_STOP_STATUS ? CloseKind::keep_message : CloseKind::plain);
  terminal_raw_leave();
  closing_notes_write();
  // The caller gets the picked file's path only now, after the screen, so
  // that a message about it stays readable.
  std::exit(pick_deliver(status));
}

void dos_out_of_memory() {
  // Work of the platform's own does not come back from here.
  helpers_out_of_memory();
  closing_notes_out_of_memory();
}
