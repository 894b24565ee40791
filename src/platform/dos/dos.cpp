// The drive table: mapped roots, the current drive, each drive's current
// directory, and the resolution of DOS paths against them.
#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/codeset/sjis.h"
#include "platform/codeset/visible_text.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_walk.h"

namespace {

// Keeps one table of drives and resolves DOS paths against it. A path is parsed into drive, rooted
// flag and elements, start_of picks the root or the drive's current directory, and walk goes down
// from there through directory listings, one step an element. The calls share g_table, which maps
// no drive until a dos_configure succeeds, so path lookups fail before that.
constexpr int letter_count = 26;

struct Drive {
  bool mapped = false;
  SharedPath root;     // canonical
  SharedStep current;  // null at the root
};

struct DriveTable {
  std::array<Drive, letter_count> drives;
  int count = 0;  // highest mapped letter, A = 1
  int current = 0;
};

DriveTable g_table;

// Callers pass numbers they have not checked, such as drive - 1 in dos_get_current_directory, so
// the range test must come before the index.
const Drive* mapped_drive(int drive) {
  if (drive < 0 || drive >= letter_count || !g_table.drives[drive].mapped) return nullptr;
  return &g_table.drives[drive];
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A path cut into its elements, each a piece of the path itself.
struct ParsedPath {
  // More elements than a path the program types or keeps can hold: such
  // a path names nothing.
  static constexpr size_t most_elements = 80;
  int drive = 0;
  bool rooted = false;
  bool too_long = false;
  size_t count = 0;
  // Empty where separators meet. Only the first `count` are set: a path of
  // one element (a change of directory, a search here) fills one.
  struct Element {
    const char* data;
    size_t size;
  };
  std::array<Element, most_elements> pieces;
  std::string_view element(size_t i) const { return {pieces[i].data, pieces[i].size}; }
};

ParsedPath parse_path(std::string_view path) {
  ParsedPath parsed;  // NOLINT(cppcoreguidelines-pro-type-member-init): only the pieces in use are set
  parsed.drive = g_table.current;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    parsed.drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    path.remove_prefix(2);
  }
  if (!path.empty() && is_separator(path.front())) {
    parsed.rooted = true;
    path.remove_prefix(1);
  }
  if (path.empty()) return parsed;
  size_t begin = 0;
  const auto add = [&](size_t end) {
    if (parsed.count == ParsedPath::most_elements) {
      parsed.too_long = true;
      return;
    }
    parsed.pieces[parsed.count++] = {path.data() + begin, end - begin};
  };
  for (size_t at = 0; at < path.size(); ++at) {
    // A trail byte 5Ch of a double-byte character is no separator.
    if (sjis_is_lead(static_cast<unsigned char>(path[at])) && at + 1 < path.size()) {
      ++at;
    } else if (is_separator(path[at])) {
      add(at);
      begin = at + 1;
    }
  }
  add(path.size());
  return parsed;
}

// Walks elements from `at`; each must be ".", ".." or an existing
// directory, and the path may never grow past the DOS limit.
int walk(const ParsedPath& parsed, size_t count, DosLocation* at) {
  for (size_t i = 0; i < count; ++i) {
    const std::string_view element = parsed.element(i);
    if (element == ".") continue;
    if (element == "..") {
      if (at->at_root()) return dos_error::path_not_found;
      at->last = at->last->up;
      continue;
    }
    FcbName fields;
    if (!fcb_from_element(element, false, &fields)) return dos_error::path_not_found;
    // A walk goes where its scan of this directory leads.
    SharedStep next;
    switch (dos_walk_step_down(*at, fields, &next)) {
      case WalkStep::taken:
        at->last = std::move(next);
        break;
      case WalkStep::not_there:
        return dos_error::path_not_found;
      case WalkStep::ask_listing: {
        const auto listing = dos_listing(*at->root, at->host_dir());
        DosEntry entry;
        if (listing == nullptr || !listing->find(fields, &entry) || !listing->is_directory(entry)) {
          return dos_error::path_not_found;
        }
        at->last = step_down(at->last, std::string(dos_name_text(entry.name)), listing->host_path(entry), *at->root);
        break;
      }
    }
    if (at->dos_length() > dos_directory_limit) return dos_error::path_not_found;
  }
  return 0;
}

// The starting point of a parsed path: the drive's root or its current
// directory.
bool start_of(const ParsedPath& parsed, DosLocation* out) {
  const Drive* drive = mapped_drive(parsed.drive);
  if (drive == nullptr) return false;
  out->drive = parsed.drive;
  out->root = drive->root;
  out->last = parsed.rooted ? nullptr : drive->current;
  return true;
}

// Null with errno set when the path cannot be resolved.
std::optional<std::string> canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result = resolved;
  // realpath allocated the buffer because its second argument was null, so it has to be freed
  // here.
  std::free(resolved);
  return result;
}

// The first bytes of a path that is too long to show whole, its length and
// why the host cannot take it: for the failures that end in ENAMETOOLONG.
std::string too_long(const std::string& what, const std::string& path) {
  constexpr size_t shown_bytes = 60;
  const std::string start = path.size() > shown_bytes ? path.substr(0, shown_bytes) + "..." : path;
  return what + visible_text(start) + " (" + std::to_string(path.size()) +
         " bytes): longer or deeper than the system can name (" + std::to_string(PATH_MAX - 1) + " bytes a path, " +
         std::to_string(NAME_MAX) + " a name)";
}

// The host directory `host` (canonical, inside root) as DOS steps.
bool steps_to(const std::string& root, const std::string& host, SharedStep* out, std::string* error) {
  out->reset();
  if (host == root) return true;
  const std::string below = host.substr(root == "/" ? 1 : root.size() + 1);
  std::string dir = root;
  for (size_t at = 0; at <= below.size();) {
    const size_t end = std::min(below.find('/', at), below.size());
    const std::string name = below.substr(at, end - at);
    const auto listing = dos_listing(root, dir);
    DosEntry entry;
    if (listing == nullptr || !listing->find_host_name(name, &entry) || !listing->is_directory(entry)) {
      *error =
          "the current directory " + visible_text(host) + " cannot be reached from drive root " + visible_text(root);
      return false;
    }
    dir = listing->host_path(entry);
    *out = step_down(*out, std::string(dos_name_text(entry.name)), dir, root);
    at = end + 1;
  }
  if ((*out)->dos_length > dos_directory_limit) {
    *error = "the current directory " + visible_text(host) + " lies deeper than a DOS path reaches (63 bytes)";
    return false;
  }
  return true;
}

// Whether the step `below` leads one directory down from `current`
// (null: the root): every step above it the same directory as current's.
bool is_one_level_below(const SharedStep& below, SharedStep current) {
  if (below == nullptr) return false;
  for (SharedStep step = below->up; step != current; step = step->up, current = current->up) {
    if (step == nullptr || current == nullptr || step->host_path() != current->host_path()) return false;
  }
  return true;
}

// The drive whose root holds the canonical host path (the deepest such
// root), or -1.
int drive_holding(const DriveTable& table, const std::string& host_path) {
  int chosen = -1;
  for (int letter = 0; letter < letter_count; ++letter) {
    const Drive& drive = table.drives[letter];
    if (!drive.mapped || !lies_within(host_path, *drive.root)) continue;
    if (chosen < 0 || drive.root->size() > table.drives[chosen].root->size()) chosen = letter;
  }
  return chosen;
}

}  // namespace

std::string DosLocation::dos_path() const {
  std::string path(dos_length(), '\\');
  for (const DosStep* step = last.get(); step != nullptr; step = step->up.get()) {
    path.replace(step->dos_length - step->dos_name.size(), step->dos_name.size(), step->dos_name);
  }
  return path;
}

int dos_locate_directory(std::string_view path, DosLocation* out) {
  const ParsedPath parsed = parse_path(path);
  if (parsed.too_long || (!parsed.rooted && parsed.count == 0)) return dos_error::path_not_found;
  for (size_t i = 0; i < parsed.count; ++i) {
    if (parsed.element(i).empty()) return dos_error::path_not_found;
  }
  if (!start_of(parsed, out)) return dos_error::path_not_found;
  return walk(parsed, parsed.count, out);
}

int dos_locate_parent(std::string_view path, DosLocation* dir, std::string* last) {
  const ParsedPath parsed = parse_path(path);
  if (parsed.too_long || !start_of(parsed, dir)) return dos_error::path_not_found;
  last->clear();
  if (parsed.count == 0) return 0;
  for (size_t i = 0; i + 1 < parsed.count; ++i) {
    if (parsed.element(i).empty()) return dos_error::path_not_found;
  }
  *last = parsed.element(parsed.count - 1);
  return walk(parsed, parsed.count - 1, dir);
}

int dos_get_current_drive() { return g_table.current; }

int dos_select_drive(int drive) {
  if (mapped_drive(drive) != nullptr) g_table.current = drive;
  return g_table.count;
}

int dos_get_current_directory(int drive, char* out) {
  const int index = drive == 0 ? g_table.current : drive - 1;
  const Drive* mapped = mapped_drive(index);
  if (mapped == nullptr) return dos_error::invalid_drive;
  DosLocation location;
  location.last = mapped->current;
  const std::string path = location.dos_path();
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

int dos_change_directory(const char* path) {
  if (path == nullptr) return dos_error::path_not_found;
  DosLocation location;
  const int result = dos_locate_directory(path, &location);
  if (result != 0) return result;
  SharedStep& current = g_table.drives[location.drive].current;
  if (is_one_level_below(location.last, current) && !dos_walk_may_enter(location)) {
    return dos_error::path_not_found;
  }
  current = std::move(location.last);
  return 0;
}

bool dos_configure(const std::vector<DriveMapping>& drives, const std::string& host_cwd, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (drives.empty()) {
    *error = "no drive is mapped";
    return false;
  }
  DriveTable table;
  for (const DriveMapping& mapping : drives) {
    const int letter = std::toupper(static_cast<unsigned char>(mapping.letter));
    if (letter < 'A' || letter > 'Z') {
      *error = "drive letter " + visible_text(std::string(1, mapping.letter)) + " is not one of A to Z";
      return false;
    }
    Drive& drive = table.drives[letter - 'A'];
    if (drive.mapped) {
      *error = std::string("drive ") + static_cast<char>(letter) + ": is mapped twice";
      return false;
    }
    const std::optional<std::string> root = canonical(mapping.host_root);
    if (!root && errno == ENAMETOOLONG) {
      *error = too_long(std::string("drive ") + static_cast<char>(letter) + ": ", mapping.host_root);
      return false;
    }
    struct stat info {};
    if (!root || stat(root->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      *error = std::string("drive ") + static_cast<char>(letter) + ": " + visible_text(mapping.host_root) +
               " is not a directory";
      return false;
    }
    drive.mapped = true;
    drive.root = std::make_shared<const std::string>(*root);
    table.count = std::max(table.count, letter - 'A' + 1);
  }
  const std::optional<std::string> cwd = canonical(host_cwd);
  if (!cwd && errno == ENAMETOOLONG) {
    *error = too_long("the current directory ", host_cwd);
    return false;
  }
  const int chosen = cwd ? drive_holding(table, *cwd) : -1;
  if (chosen < 0) {
    *error = "the current directory " + visible_text(host_cwd) + " lies in no mapped drive";
    return false;
  }
  if (!steps_to(*table.drives[chosen].root, *cwd, &table.drives[chosen].current, error)) return false;
  table.current = chosen;
  g_table = std::move(table);
  return true;
}

bool dos_configure_from_environment(std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) {
    *error = errno == ENAMETOOLONG ? "the current directory is deeper than the system can name (" +
                                         std::to_string(PATH_MAX - 1) + " bytes)"
                                   : std::string("cannot read the current directory: ") + std::strerror(errno);
    return false;
  }
  const std::string host_cwd = cwd;
  std::free(cwd);
  std::vector<DriveMapping> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("PIKOSEL_DRIVE_") + letter;
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == 0) continue;
    struct stat info {};
    const bool found = stat(value, &info) == 0;
    // A path within the limit may still lead through links to one past it.
    if ((!found && errno == ENAMETOOLONG) || (found && !canonical(value) && errno == ENAMETOOLONG)) {
      *error = too_long(name + "=", value);
      return false;
    }
    if (!found || !S_ISDIR(info.st_mode)) {
      *error = name + "=" + visible_text(value) + (found ? ": not a directory" : ": no such directory");
      return false;
    }
    drives.push_back(DriveMapping{letter, value});
  }
  if (drives.empty()) {
    // Drive A is the current directory: its own message when too long.
    if (!canonical(host_cwd) && errno == ENAMETOOLONG) {
      *error = too_long("the current directory ", host_cwd);
      return false;
    }
    drives.push_back(DriveMapping{'A', host_cwd});
  }
  return dos_configure(drives, host_cwd, error);
}

HostDirectoryPath dos_path_of_host_directory(const std::string& host_dir, std::string* dos_path) {
  const int drive = drive_holding(g_table, host_dir);
  if (drive < 0) return HostDirectoryPath::outside_drives;
  DosLocation location;
  std::string ignored;
  if (!steps_to(*g_table.drives[drive].root, host_dir, &location.last, &ignored)) {
    return location.dos_length() > dos_directory_limit ? HostDirectoryPath::too_deep : HostDirectoryPath::unreachable;
  }
  *dos_path = std::string(1, static_cast<char>('A' + drive)) + ":\\" + location.dos_path();
  return HostDirectoryPath::found;
}

std::vector<DriveMapping> dos_drive_roots() {
  std::vector<DriveMapping> roots;
  for (int letter = 0; letter < letter_count; ++letter) {
    const Drive& drive = g_table.drives[letter];
    if (drive.mapped) roots.push_back(DriveMapping{static_cast<char>('A' + letter), *drive.root});
  }
  return roots;
}
