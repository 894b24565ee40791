// Room dos: the MS-DOS INT 21h file services on host directories: drives
// mapped to host trees, current directories, directory searches with 8.3
// names and attributes, text files and the environment (the exit is
// platform/exit.h, the platform's own set-up platform/dos/dos_host.h).
// Promise: every call returns DOS's own error numbers and never throws;
// nothing outside a drive's root can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dos/dos_codes.h"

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

// The host name of the file or directory dos_path names, when its
// directory shows it under an alias (banana120.lg as BANANA~1.LG), in
// Shift-JIS into out (at most size - 1 bytes, whole characters; a name
// Shift-JIS holds only in part as far as it goes). False for an entry shown
// under its own name and for one not found.
bool dos_alias_host_name(const char* dos_path, char* out, size_t size);

// The environment, converted to Shift-JIS; null when unset.
const char* dos_getenv(const char* name);
