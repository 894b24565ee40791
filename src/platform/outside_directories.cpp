/*
 * Settles which directory a text from outside means. The Shift-JIS form is tried first as a DOS
 * path; only if that fails is the host text resolved to a canonical path, held against the mapped
 * drives and turned into a DOS path. The resulting kind can then be handed to the message
 * function, which words the failure and lists the drives as they are mapped at that moment.
 */
#include "platform/outside_directories.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "platform/codeset/sjis.h"
#include "platform/codeset/visible_text.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_paths.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The text without its closing separators; the second byte of a double-byte
// character is never taken for one.
std::string_view without_closing_separators(std::string_view text) {
  // One past the last byte that must stay. It moves on at each character that is no separator, so
  // inner separators survive: "B:\A\\" gives 4.
  size_t end = 0;
  for (size_t at = 0; at < text.size();) {
    // Shift-JIS trail bytes may equal a backslash: 0x83 0x5C is one character, and stepping a byte
    // at a time would cut it in half.
    const size_t step = sjis_is_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
    at += step;
    if (step == 2 || !is_separator(text[at - 1])) end = at;
  }
  return text.substr(0, end);
}

// Whether the text names a DOS directory as the system takes it: with or
// without a closing separator, a drive alone standing for its root.
bool names_dos_directory(std::string_view sjis) {
  DosLocation dir;
  std::string last;
  // The added name X makes the whole text the parent to be located: "B:" becomes "B:\X", whose
  // parent is the root.
  return dos_locate_parent(std::string(without_closing_separators(sjis)) + "\\X", &dir, &last) == 0;
}

bool lies_in_a_drive(const std::string& canonical) {
  for (const DriveMapping& drive : dos_drive_roots()) {
    if (lies_within(canonical, drive.host_root)) return true;
  }
  return false;
}

// "A: is /home/u/logo, B: is /srv/class".
std::string drives_named() {
  std::string named;
  for (const DriveMapping& drive : dos_drive_roots()) {
    if (!named.empty()) named += ", ";
    named += std::string(1, drive.letter) + ": is " + visible_text(drive.host_root);
  }
  return named;
}

}  // namespace

OutsideDirectory resolve_outside_directory(const char* host_text, const char* sjis, std::string* dos_path) {
  if (sjis != nullptr && names_dos_directory(sjis)) return OutsideDirectory::dos;
  if (host_text == nullptr || host_text[0] != '/') return OutsideDirectory::missing;
  // Links are followed before the drive check, so a link inside a drive that leads out counts as
  // outside. The buffer is malloc'ed and must be freed.
  char* resolved = ::realpath(host_text, nullptr);
  if (resolved == nullptr) return OutsideDirectory::missing;
  const std::string canonical = resolved;
  std::free(resolved);
  // Outside first: nothing is told of what lies beyond the drives.
  if (!lies_in_a_drive(canonical)) return OutsideDirectory::outside_drives;
  struct stat info {};
  // realpath also accepts files, hence this check.
  if (::stat(canonical.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return OutsideDirectory::not_a_directory;
  switch (dos_path_of_host_directory(canonical, dos_path)) {
    case HostDirectoryPath::found:
      return OutsideDirectory::host;
    case HostDirectoryPath::outside_drives:
      return OutsideDirectory::outside_drives;
    case HostDirectoryPath::too_deep:
      return OutsideDirectory::too_deep;
    case HostDirectoryPath::unreachable:
      break;
  }
  return OutsideDirectory::unreachable;
}

std::string outside_directory_problem(const std::string& what, OutsideDirectory kind) {
  switch (kind) {
    case OutsideDirectory::dos:
    case OutsideDirectory::host:
      break;
    case OutsideDirectory::missing:
      return what + " names no directory";
    case OutsideDirectory::not_a_directory:
      return what + " is not a directory";
    case OutsideDirectory::outside_drives:
      return what + " lies outside every drive (" + drives_named() +
             "); PIKOSEL_DRIVE_X=DIRECTORY makes a host directory drive X:";
    case OutsideDirectory::too_deep:
      return what + " lies deeper than a DOS path reaches (63 bytes after the drive)";
    case OutsideDirectory::unreachable:
      return what + " cannot be reached from its drive's root: a directory on the way cannot be read";
  }
  return "";
}
