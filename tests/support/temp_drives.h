// Temporary host trees mapped as DOS drives, for tests of anything that
// reaches files through platform/dos.h.
//
//   TempDrives d;                        // empty tree under $TMPDIR (or /tmp)
//   d.dir("A/LOGO");                     // directories, parents included
//   d.file("A/LOGO/KAME.LG", "fd 10\n"); // a file with its bytes (parents made)
//   d.link("A/OUT", "../../elsewhere");  // a symbolic link (target as given)
//   d.map('A', "A");                     // drive A: is <tree>/A
//   d.map('C', "C");
//   d.start("A/LOGO");                   // dos_configure: A:\LOGO current
//   EXPECT_EQ(d.read("A/LOGO/TEMP.$$$"), "...");
//
// Paths are host paths relative to the tree, '/'-separated, UTF-8 or any raw
// bytes. map() only records the mapping; start() builds the drive table
// with dos_configure(), the host current directory being the given tree
// path (it is never made the process's current directory). The tree is
// removed when the object goes (modes are restored first, so read-only
// directories in it go too). Failures of the helpers are test failures.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"

class TempDrives {
 public:
  TempDrives();
  ~TempDrives();
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  // Absolute host path of the tree itself, and of a path inside it.
  const std::string& root() const { return root_; }
  std::string host(const std::string& relative) const;

  void dir(const std::string& relative);
  void file(const std::string& relative, const std::string& content = "");
  void link(const std::string& relative, const std::string& target);
  void chmod(const std::string& relative, mode_t mode);
  // Contents of a file of the tree ("" when it cannot be read).
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // Sets the times of every entry of the tree an hour back, as for a tree
  // made long before the run (a directory changed within the last moments
  // is read again at each search, since its time may not show a change).
  // The change times cannot be set back: it returns once they are older
  // than the moments in which a change could go unseen.
  void age();
  // Names in a host directory of the tree, sorted (no "." or "..").
  std::vector<std::string> list(const std::string& relative) const;

  // Maps drive letter to a directory of the tree ("" = the tree itself).
  void map(char letter, const std::string& relative);
  // Configures the drives mapped so far; the host current directory is
  // `cwd` inside the tree. Returns dos_configure's result; without `error`
  // a refusal is a test failure.
  bool start(const std::string& cwd, std::string* error = nullptr);
  // The same with the host current directory given as an absolute path.
  bool start_at_host(const std::string& host_cwd, std::string* error = nullptr);

 private:
  std::string root_;
  std::vector<DriveMapping> drives_;
};
