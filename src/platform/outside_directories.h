// Directories named from outside the program: the directory argument and
// PIKOTLIB. Each is a DOS path, or an absolute host path of a directory
// inside a mapped drive, which stands for that directory's DOS path. A text
// that names a DOS directory keeps that meaning.
#pragma once

#include <string>

enum class OutsideDirectory {
  dos,              // names a DOS directory: kept as it is
  host,             // an absolute host path of a directory inside a drive
  missing,          // names no directory, as DOS reads it or on the host
  not_a_directory,  // an absolute host path of a file inside a drive
  outside_drives,   // an absolute host path that leads outside every drive (links followed)
  too_deep,         // a host directory whose DOS path would pass 63 bytes
  unreachable,      // a host directory behind one that cannot be read
};

// host_text: the value as the host gave it; sjis: its Shift-JIS form, null
// when it has none. For host, *dos_path is the DOS path ("B:\WEEK1").
OutsideDirectory resolve_outside_directory(const char* host_text, const char* sjis, std::string* dos_path);
// Why the directory that `what` names ("PIKOTLIB=/srv/lib") is of no use,
// in one line for standard error; empty for dos and host.
std::string outside_directory_problem(const std::string& what, OutsideDirectory kind);
