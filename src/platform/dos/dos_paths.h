// The drive table and DOS paths resolved to host directories, shared by
// the directory, search and file services.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A canonical host path, shared: every call that resolves a DOS path starts
// from a copy of the drive's current directory, step by step.
using SharedPath = std::shared_ptr<const std::string>;

// True when the canonical host path lies in the canonical host directory
// dir or is dir itself.
inline bool lies_within(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// The host directory that holds path: "." for a bare name, "/" at the top.
inline std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The host path of the entry name in the host directory dir.
inline std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

struct ScannedDirectory;  // dos_scan.h

// One directory of a DOS path: its 8.3 name, where it lies on the host,
// and the directory it lies in (null for one in the root). Steps are
// shared, never changed: a change of directory one level down or up
// makes or drops one step, and a location is copied without its path.
// The host path is joined at the first question (a walk answered from
// its scan asks none): the program's own thread alone uses steps.
struct DosStep {
  std::string dos_name;
  // Its name in the directory of `up`, or, beginning with "/", its whole
  // canonical path (a link's target; any step in a drive's root).
  std::string host_name;
  std::shared_ptr<const DosStep> up;
  size_t dos_length = 0;  // of "LOGO\WORK" down to this step
  // The directory as the walk's scan found it, while that scan (of this
  // serial number) lasts: a step the walk took into what it scanned.
  const ScannedDirectory* scanned = nullptr;
  uint64_t scan_serial = 0;

  // host_path's own: joined at its first question.
  mutable std::string joined_path;

  // The canonical host path.
  const std::string& host_path() const {
    if (host_name.front() == '/') return host_name;
    if (joined_path.empty()) joined_path = joined(up->host_path(), host_name);
    return joined_path;
  }
};
using SharedStep = std::shared_ptr<const DosStep>;

// The step below `up` (null: the root, whose host path is root) into the
// directory dos_name, named host_name there (or at a whole host path).
inline SharedStep step_down(const SharedStep& up, std::string dos_name, std::string host_name, const std::string& root,
                            const ScannedDirectory* scanned = nullptr, uint64_t scan_serial = 0) {
  const size_t length = (up == nullptr ? 0 : up->dos_length + 1) + dos_name.size();
  if (up == nullptr && host_name.front() != '/') host_name = joined(root, host_name);
  auto step = std::make_shared<DosStep>();
  step->dos_name = std::move(dos_name);
  step->host_name = std::move(host_name);
  step->up = up;
  step->dos_length = length;
  step->scanned = scanned;
  step->scan_serial = scan_serial;
  return step;
}

// A directory of a drive: its last step, null at the root.
struct DosLocation {
  int drive = 0;    // 0 = A
  SharedPath root;  // canonical host root of the drive
  SharedStep last;

  bool at_root() const { return last == nullptr; }
  const std::string& host_dir() const { return last == nullptr ? *root : last->host_path(); }
  // "LOGO\WORK": without drive and leading backslash, empty at the root.
  std::string dos_path() const;
  size_t dos_length() const { return last == nullptr ? 0 : last->dos_length; }
};

// Longest directory path after "X:\".
inline constexpr size_t dos_directory_limit = 63;

// Resolves a whole path as a directory (the rules of change directory).
// Returns 0 or dos_error::path_not_found.
int dos_locate_directory(std::string_view path, DosLocation* out);
// Resolves all but the last element as a directory and gives the last
// element as typed (empty after a closing separator). Returns 0 or
// dos_error::path_not_found.
int dos_locate_parent(std::string_view path, DosLocation* dir, std::string* last);
