#include "platform/resume_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/closing_notes_output.h"
#include "platform/codeset/visible_text.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_paths.h"

namespace {

// What the note of a record not kept names: the state directory, or why
// there is none.
std::string g_state_dir;
std::string g_no_state_dir;
std::string g_record;
bool g_told_reading = false;
bool g_told_writing = false;

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// 64-bit FNV-1a: a name that stays the same from build to build.
uint64_t path_hash(const std::string& path) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char byte : path) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Told once a run for each way: the record is read at start-up (and when
// Esc asks whether it exists) and written at the end.
void on_trouble(int error, bool writing) {
  bool& told = writing ? g_told_writing : g_told_reading;
  if (told) return;
  told = true;
  const std::string reason = error != 0 ? std::strerror(error) : "the file system refused the write";
  if (!writing) {
    closing_notes_add("the picker's resume record " + visible_text(g_record) + " could not be read: " + reason +
                      "; this run started from the start directory");
  } else if (g_state_dir.empty()) {
    closing_notes_add("the picker's resume record was not written: " + g_no_state_dir);
  } else {
    closing_notes_add("the picker's resume record could not be written to " + visible_text(g_state_dir) + ": " +
                      reason + "; the next -p run here starts from the start directory");
  }
}

}  // namespace

std::string resume_state_directory(const char* xdg_state_home, const char* home, std::string* why) {
  if (is_absolute(xdg_state_home)) return joined(xdg_state_home, "pikosel");
  if (is_absolute(home)) return joined(joined(joined(home, ".local"), "state"), "pikosel");
  *why = "neither XDG_STATE_HOME nor HOME names an absolute directory";
  return "";
}

std::string resume_record_name(const std::string& host_start_dir) {
  constexpr size_t kept_length = 40;
  static const char digits[] = "0123456789abcdef";
  const size_t slash = host_start_dir.find_last_of('/');
  const std::string last = slash == std::string::npos ? host_start_dir : host_start_dir.substr(slash + 1);
  std::string name;
  for (const char c : last) {
    if (name.size() == kept_length) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || (c == '.' && !name.empty());
    name += plain ? c : '_';
  }
  if (name.empty()) name = "root";
  name += '-';
  const uint64_t hash = path_hash(host_start_dir);
  for (int shift = 60; shift >= 0; shift -= 4) name += digits[(hash >> shift) & 0xF];
  return name;
}

void resume_record_set_up() {
  g_state_dir = resume_state_directory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), &g_no_state_dir);
  g_record.clear();
  g_told_reading = false;
  g_told_writing = false;
  if (!g_state_dir.empty()) {
    char* start = ::realpath(".", nullptr);
    if (start != nullptr) {
      g_record = joined(g_state_dir, resume_record_name(start));
      std::free(start);
    }
    // What killed runs left there goes before this one writes.
    dos_clear_host_leftovers(g_state_dir);
  }
  dos_keep_elsewhere("TEMP.$$$", g_record, on_trouble);
}
