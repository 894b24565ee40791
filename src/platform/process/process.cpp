// The environment and the exit of the DOS process.
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

#include "platform/codeset/sjis.h"
#include "platform/console/console_wiring.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_helpers.h"
#include "platform/process/closing_notes.h"
#include "platform/process/pick.h"
#include "platform/process/terminal_mode.h"

namespace {

struct ConvertedValue {
  std::string host;            // the value as the environment holds it
  const char* sjis = nullptr;  // its Shift-JIS form, null when it has none
};

// Converted texts live for the whole run: a caller may keep the pointer.
std::deque<std::string> g_texts;
std::map<std::string, ConvertedValue> g_values;

}  // namespace

// A value that Shift-JIS cannot hold is taken as unset.
const char* dos_getenv(const char* name) {
  const char* host = std::getenv(name);
  if (host == nullptr) return nullptr;
  auto found = g_values.find(name);
  if (found != g_values.end() && found->second.host == host) return found->second.sjis;
  ConvertedValue value;
  value.host = host;
  std::string converted;
  if (utf8_to_sjis(host, &converted)) {
    g_texts.push_back(std::move(converted));
    value.sjis = g_texts.back().c_str();
  }
  g_values[name] = value;
  return value.sjis;
}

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
  // The exit handlers tear down what the workers read: none may run on.
  stop_dos_workers();
  console_close(status == FATAL_STOP_STATUS ? CloseKind::keep_message : CloseKind::plain);
  terminal_raw_leave();
  closing_notes_write();
  // The caller gets the picked file's path only now, after the screen, so
  // that a message about it stays readable.
  std::exit(pick_deliver(status));
}
