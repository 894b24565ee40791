// Room dos: the MS-DOS INT 21h file services on host directories: drives
// mapped to host trees, current directories, directory searches with 8.3
// names and attributes, text files, the environment and the exit.
// Promise: every call returns DOS's own error numbers and never throws;
// nothing outside a drive's root can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dos_error {
inline constexpr int file_not_found = 2;
inline constexpr int path_not_found = 3;
inline constexpr int access_denied = 5;
inline constexpr int invalid_drive = 15;
inline constexpr int no_more_files = 18;
}  // namespace dos_error

namespace dos_attr {
inline constexpr uint8_t read_only = 0x01;
inline constexpr uint8_t hidden = 0x02;
inline constexpr uint8_t system = 0x04;
inline constexpr uint8_t directory = 0x10;
inline constexpr uint8_t archive = 0x20;
}  // namespace dos_attr

// 19h: the current drive, 0 = A.
int dos_get_current_drive();
// 0Eh: selects drive (0 = A) when it is mapped; returns the number of
// logical drives either way.
int dos_select_drive(int drive);
// Drive number of 47h for the current drive (1 = A).
inline constexpr int DOS_CURRENT_DRIVE = 0;
// 47h: drive 0 = current, 1 = A. Writes the directory without drive and
// leading backslash, upper case, empty at the root (at most 63 bytes and a
// NUL into out[65]). Returns 0 or dos_error::invalid_drive.
int dos_get_current_directory(int drive, char* out);
// 3Bh: returns 0 or dos_error::path_not_found.
int dos_change_directory(const char* path);

struct DosSearchState;  // platform-private

// The find record of 4Eh/4Fh. Each search has one; searches nest. A copy
// of a record goes on with the same search.
struct DosFindRecord {
  uint8_t attribute = 0;
  char name[13] = {};  // 8.3 name, Shift-JIS, upper case
  std::shared_ptr<DosSearchState> state;
};

// 4Eh: returns 0, or dos_error::no_more_files when nothing matches,
// path_not_found for a bad directory, file_not_found for a bad template.
int dos_find_first(const char* pattern, uint8_t mask, DosFindRecord* record);
// 4Fh: returns 0 or dos_error::no_more_files (the search then ends).
int dos_find_next(DosFindRecord* record);

struct DosFile;  // platform-private

// Text-mode streams by DOS path. Mode "r" reads (CR LF becomes LF, Ctrl-Z
// ends the text); mode
// "w" writes (LF becomes CR LF) a new file that replaces the old one only
// when dos_close succeeds. Returns null on failure (no such file, a
// directory, a read-only file for "w", a path that leaves its drive).
DosFile* dos_open(const char* path, const char* mode);
// fgets: at most size - 1 bytes, the line feed kept; null at the end.
char* dos_read_line(char* buf, int size, DosFile* file);
// The same step over the next line without keeping it: false where
// dos_read_line would give null.
bool dos_skip_line(int size, DosFile* file);
// fputs / fprintf: return a negative number on failure.
int dos_write(DosFile* file, const char* text);
int dos_printf(DosFile* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// fclose: for a written file, 0 only when every byte reached the disk and
// the file took its place; otherwise the previous file is left as it was.
int dos_close(DosFile* file);

// The environment, converted to Shift-JIS; null when unset.
const char* dos_getenv(const char* name);

// Program exit with a status: flushes the console and gives the terminal back.
[[noreturn]] void dos_exit(int status);
// A harness that runs the program inside its own process (the unit tests)
// takes the exit first: hook(status) is called before anything else and must
// not return. Null: no hook.
void dos_set_exit_hook(void (*hook)(int status));

// Platform side (not for the system's code) ---------------------------------

#include <string>
#include <string_view>
#include <vector>

struct DriveMapping {
  char letter;            // 'A' to 'Z'
  std::string host_root;  // host directory that is the drive's root
};

// Builds the drive table. The drive whose root holds host_cwd (the deepest
// such root) is current, at host_cwd below that root; every other drive
// starts at its root. Returns false with one line in *error when a root is
// no directory or host_cwd lies in no drive.
bool dos_configure(const std::vector<DriveMapping>& drives, const std::string& host_cwd, std::string* error);
// The same from PIKOSEL_DRIVE_A..Z and the host current directory.
bool dos_configure_from_environment(std::string* error);

// The host file that a DOS path names, as the file services find it (the
// real host name, never the 8.3 alias; links inside the root followed), or,
// for a name its directory does not hold, the host path at which creating
// it would put the file. Returns 0, or path_not_found, file_not_found (a
// name DOS refuses), access_denied (no file of that name can be made).
int16_t dos_host_path(const char* dos_path, std::string* host_path);
// Replaces the regular host file at host_path (or creates it) with bytes as
// they are, the way a written DOS file takes its place: all or nothing.
// False with errno set when it could not; the old file is then unchanged.
bool dos_replace_host_file(const std::string& host_path, std::string_view bytes);

// Removes the temporary files that writes of killed runs left in the
// directory dos_dir where the file system allows no unnamed file: those of
// a writer of this host that is gone, and any of the program's older than
// a minute.
void dos_clear_leftovers(const char* dos_dir);
// The same in a host directory that may lie outside every drive (where a
// file named on the command line is written).
void dos_clear_host_leftovers(const std::string& host_dir);
