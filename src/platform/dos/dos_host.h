// The DOS services as the platform itself sets them up and reaches them
// from the host: the drive table, the host files behind DOS paths and the
// leftovers of killed writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DriveMapping {
  char letter;            // 'A' to 'Z'
  std::string host_root;  // host directory that is the drive's root
};

// Builds the drive table. host_cwd decides the current drive and its
// directory. Returns false with one line in *error when a root is no
// directory or host_cwd lies in no drive.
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

// The DOS file dos_path (a name in a directory, as the current directories
// resolve it now) is kept at the host path host_path instead of its own
// place, the system unaware: read from there, written all or nothing there,
// its directory made (mode 700) when it is missing, and nothing read or
// written at its own place. A write that cannot be made there is no failure
// for the system: trouble(error, true) is told (errno as the failed step
// left it) and the kept file stays as it was; a kept file that exists but
// cannot be read is trouble(error, false) and reads as no file. An empty
// host_path keeps the file nowhere: nothing is read, each write is trouble.
// False when dos_path names no file; a null dos_path keeps none elsewhere.
bool dos_keep_elsewhere(const char* dos_path, const std::string& host_path, void (*trouble)(int error, bool writing));

// Removes the temporary files that writes of killed runs left in the
// directory dos_dir where the file system allows no unnamed file: those of
// a writer of this host that is gone, and any of the program's older than
// a minute.
void dos_clear_leftovers(const char* dos_dir);
// The same in a host directory that may lie outside every drive (where a
// file named on the command line is written).
void dos_clear_host_leftovers(const std::string& host_dir);

// Where a host directory lies for DOS.
enum class HostDirectoryPath {
  found,           // *dos_path holds its DOS path
  outside_drives,  // no mapped drive's root holds it
  too_deep,        // its DOS path would pass 63 bytes after "X:\"
  unreachable,     // a directory on the way cannot be read
};
// The DOS path ("B:\WEEK1", each directory under its 8.3 name or alias) of
// the canonical host directory host_dir, on the drive whose root holds it
// (the deepest such root).
HostDirectoryPath dos_path_of_host_directory(const std::string& host_dir, std::string* dos_path);
// The mapped drives and their canonical roots, A first.
std::vector<DriveMapping> dos_drive_roots();

// From now on dos_getenv(name) gives sjis, whatever the host environment
// holds: a value the platform took in its DOS form (PIKOTLIB as a host path).
void dos_override_environment(const char* name, const std::string& sjis);
