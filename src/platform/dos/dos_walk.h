// The walk: a directory tree searched while a search for directories is
// open, as a drive search does it (a search for its files, a search for
// its subdirectories, into each, and back). This module owns all of a
// walk's state. When the walk begins, the subtree it can enter is scanned
// in parallel (dos_scan.h), asking each directory what the walk asked the
// first; the walk's searches and changes of directory are answered from
// that scan, and every walk of the round beginning there too. While the
// walk lasts each host directory (device, inode) is entered once, whatever
// link leads to it, so that links cannot make it go round. The program's
// own thread alone calls these.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"

struct Scan;

// What a search gets from a scan.
struct WalkAnswer {
  std::shared_ptr<const Scan> scan;  // holds the records
  std::string_view records;          // each an attribute byte, the name and its NUL
};

// Find first's question, before it asks the directory's listing: the
// answer of this search in dir, when a scan of this round has it. A
// search for directories outside a walk is the walk's first: the scan is
// made, or one of this round that began in dir is taken once every
// directory of it has been looked at again. Within the walk the scan is
// taken as it is; outside a walk a directory is looked at before its
// answer is taken. A search outside a walk is remembered as one the next
// walk beginning in that directory will ask every directory.
bool dos_walk_answer(const DosLocation& dir, const FcbName& pattern, uint8_t mask, WalkAnswer* out);
// A search for directories has opened in dir (the first begins the walk)
// or has ended (the last ends it).
void dos_walk_search_opened(const DosLocation& dir);
void dos_walk_search_closed();
bool dos_walk_is_open();

enum class WalkStep {
  taken,        // *out is the step, from the scan
  not_there,    // dir holds no directory of that name
  ask_listing,  // the scan cannot tell: the listing of dir decides
};
// One element of a path resolved from dir, during a walk, from what the
// scan found of dir: no read of it.
WalkStep dos_walk_step_down(const DosLocation& dir, const FcbName& fields, SharedStep* out);
// A change of directory one level down into location, during a walk:
// false when the walk has entered that host directory already, or when the
// user may not search it; otherwise it is recorded. Looks at the
// directory's identity (from the scan, or one look at it), never reads it.
// Outside a walk every directory may be entered.
bool dos_walk_may_enter(const DosLocation& location);
