#include "platform/closing_notes.h"
#include "platform/closing_notes_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/codeset/formatted.h"
#include "platform/codeset/sjis.h"
#include "platform/codeset/visible_text.h"
#include "platform/console/terminal_write.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_paths.h"

namespace {

std::vector<std::string> g_notes;
// Memory ran out: the stop is told by a note of its own, prebuilt.
bool g_out_of_memory = false;
// The note of the catalogue's lines without a blank, while it grows.
struct BadLines {
  size_t note = 0;  // its place in g_notes
  std::string host_path;
  std::vector<int32_t> first;  // the first few line numbers
  int32_t count = 0;
};
BadLines g_bad_lines;
constexpr size_t BAD_LINES_NAMED = 8;
constexpr char OUT_OF_MEMORY_NOTE[] = "pikosel: stopped: out of memory\n";

// A Shift-JIS text of the system, shown safely in the host's code set.
std::string shown_sjis(const char* sjis) { return visible_text(sjis_to_utf8(sjis)); }

// The host file behind a DOS path, as the system named it when there is none.
std::string host_path_of(const char* dos_path) {
  std::string host_path;
  if (dos_host_path(dos_path, &host_path) != 0) host_path = sjis_to_utf8(dos_path);
  return host_path;
}

// "3", "3 and 5", "3, 5 and 9", "3, 5, ... and 1,234 more".
std::string line_list(const std::vector<int32_t>& first, int32_t count) {
  std::string text;
  for (size_t i = 0; i < first.size(); ++i) {
    const bool last = i + 1 == first.size() && static_cast<int32_t>(first.size()) == count;
    if (i > 0) text += last ? " and " : ", ";
    text += with_commas(first[i]);
  }
  const int32_t more = count - static_cast<int32_t>(first.size());
  if (more > 0) text += " and " + with_commas(more) + " more";
  return text;
}

// What stops a write, looked at again on the host: the errno a failed write
// leaves can be one of a step that was allowed to fail.
std::string unwritten_reason(const std::string& host_path, int error) {
  struct stat info = {};
  if (::stat(host_path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (::access(host_path.c_str(), W_OK) != 0) return std::strerror(errno);
    if ((info.st_mode & S_IWUSR) == 0) return "the file is read-only";
  }
  if (::access(parent_of(host_path).c_str(), W_OK) != 0) return std::strerror(errno);
  if (error != 0) return std::strerror(error);
  return "the file system refused the write";
}

}  // namespace

void note_ignored_argument(const char* argument, IgnoredArgument why) {
  const std::string shown = "the argument \"" + shown_sjis(argument) + "\" was ignored: ";
  switch (why) {
    case IgnoredArgument::switch_not_last:
      g_notes.push_back(shown + "the edit switch /E counts only as the last argument");
      break;
    case IgnoredArgument::extra_directory:
      g_notes.push_back(shown + "one directory is taken, and only when it is the one argument besides a last /E");
      break;
  }
}

void note_unwritten_file(const char* dos_path, int error) {
  const std::string host_path = host_path_of(dos_path);
  g_notes.push_back("the hand-over file " + visible_text(host_path) +
                    " could not be written: " + unwritten_reason(host_path, error));
}

void note_list_cut(int32_t kept, int32_t left_out) {
  g_notes.push_back("the list holds only the first " + with_commas(kept) + " files found; " + with_commas(left_out) +
                    (left_out == 1 ? " file was" : " files were") + " left out");
}

void note_catalogue_cut(const char* dos_path, int32_t kept, int32_t left_out) {
  const std::string host_path = host_path_of(dos_path);
  g_notes.push_back("only the first " + with_commas(kept) + " lines of the catalogue " + visible_text(host_path) +
                    " were read; " + with_commas(left_out) + (left_out == 1 ? " line was" : " lines were") +
                    " left out");
}

void note_catalogue_line_without_separator(const char* dos_path, int32_t line_number) {
  if (g_bad_lines.count == 0) {
    g_bad_lines.host_path = host_path_of(dos_path);
    g_bad_lines.note = g_notes.size();
    g_notes.emplace_back();
  }
  if (g_bad_lines.first.size() < BAD_LINES_NAMED) g_bad_lines.first.push_back(line_number);
  ++g_bad_lines.count;
  g_notes[g_bad_lines.note] =
      "stopped by the catalogue " + visible_text(g_bad_lines.host_path) + ": " +
      (g_bad_lines.count == 1 ? "line " : "lines ") + line_list(g_bad_lines.first, g_bad_lines.count) +
      (g_bad_lines.count == 1 ? " has" : " have") + " no blank between the file name and the comment";
}

const std::vector<std::string>& closing_notes() { return g_notes; }

void closing_notes_clear() {
  g_notes.clear();
  g_bad_lines = BadLines{};
  g_out_of_memory = false;
}

void closing_notes_out_of_memory() { g_out_of_memory = true; }

void closing_notes_add(std::string note) { g_notes.push_back(std::move(note)); }

// On a terminal within a second (a picked path that cannot be written is
// told on the way out, where a terminal that does not read may hold it).
void platform_report(const std::string& message) {
  std::fflush(stderr);
  write_on_way_out(STDERR_FILENO, "pikosel: " + message + "\n");
}

// Once the screen is closed: a terminal that does not read gets what it
// takes within the exit's second.
void closing_notes_write() {
  std::string text;
  for (const std::string& note : g_notes) text += "pikosel: " + note + "\n";
  std::fflush(stderr);
  if (!text.empty()) write_on_way_out(STDERR_FILENO, text);
  if (g_out_of_memory) write_on_way_out(STDERR_FILENO, OUT_OF_MEMORY_NOTE);
  closing_notes_clear();
}
